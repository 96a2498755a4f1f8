#include "Glt9066Card.h"
#include "PciModule.h"
#include "VmeCrate.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace {

std::shared_ptr<pcimodel::PciModule> Module()
{
    pcimodel::PciModule::Setup setup;
    setup.directWindowSize = vmemodel::Glt9066Card::WindowBytes;
    return std::make_shared<pcimodel::PciModule>(setup);
}

} // namespace

TEST(Glt9066CardTest, TheRomCarriesItsChecksumAndTheMaker)
{
    const auto words = vmemodel::Glt9066Card::RomWords(0x123456);
    const uint32_t sum = std::accumulate(words.begin() + 1, words.end(), 0u);
    EXPECT_EQ((sum + words[0]) % 256, 0u);
    EXPECT_EQ(words[9], 0x12u);
    EXPECT_EQ(words[11], 0x56u);
}

TEST(Glt9066CardTest, ItsInterruptComesOnTheLevelAndVectorOfTheBridgeRegister)
{
    vmemodel::VmeCrate crate;
    uint32_t level = 0;
    uint32_t vector = 0;
    crate.SetInterruptHandler([&](uint32_t l, uint32_t v) {
        level = l;
        vector = v;
    });
    const auto module = Module();
    vmemodel::Glt9066Card card(module, vmemodel::Glt9066Card::Mezzanine::Frt1066);
    crate.Insert(4, module);
    module->WriteControl(0xC8, 0x5A8);
    module->WriteControl(0x68, 0x900);
    module->WriteDirect(0x304, 0x4000000);
    module->WriteDirect(0x2750, 0x20000B0);
    EXPECT_EQ(level, 5u);
    EXPECT_EQ(vector, 0xA8u);
    uint32_t pending = 0;
    module->ReadDirect(0x304, pending);
    EXPECT_EQ(pending, 0x4000000u);
    module->WriteDirect(0x304, 0x84000000);
    module->ReadDirect(0x304, pending);
    EXPECT_EQ(pending, 0u);
    level = 0;
    module->WriteControl(0xC8, 0);
    module->WriteControl(0x68, 0x80000900);
    EXPECT_EQ(level, vmemodel::VmeCrate::InterruptLevel) << "FPGA 3's, on the crate's default";
}

TEST(Glt9066CardTest, TheDdr2ControllersAnswerOnlyWhileOpen)
{
    const auto module = Module();
    vmemodel::Glt9066Card card(module, vmemodel::Glt9066Card::Mezzanine::Frt9566);
    module->WriteDirect(0x2680, 0x1FF0000);
    uint32_t word = 0;
    module->ReadDirect(0x2680, word);
    EXPECT_EQ(word, 0x1FF000Fu) << "the COMM clock manager, locked";
    module->WriteDirect(0x2624, 1);
    module->WriteDirect(0x2688, 0x1406);
    module->ReadDirect(0x2688, word);
    EXPECT_EQ(word, 0x1456u);
    module->WriteDirect(0x2680, 0x400);
    module->ReadDirect(0x2684, word);
    EXPECT_EQ(word & 0x1001u, 0x1001u);
}

// Past the words a test set, each FPGA buffer behind a read port holds the
// words that name their source and index, so a reader's unscrambling shows.
TEST(Glt9066CardTest, TheReadPortsMemoriesNameTheirSourceAndIndex)
{
    const auto module = Module();
    vmemodel::Glt9066Card card(module, vmemodel::Glt9066Card::Mezzanine::Frt1066);
    card.SetBuffer(1, 0x81, {0x12345678, 0x9ABCDEF0});
    struct Port
    {
        uint32_t base;
        uint32_t fpga;
        uint32_t select;
    };
    for (const Port& port : {Port{0x2200, 1, 0x81}, Port{0x3200, 2, 0x80}, Port{0x2200, 1, 0x83}}) {
        SCOPED_TRACE(port.select);
        module->WriteDirect(port.base + 8, port.select);
        module->WriteDirect(port.base + 4, 0);
        std::vector<uint32_t> read(6);
        for (uint32_t& word : read) {
            module->ReadDirect(port.base, word);
        }
        for (uint32_t k = 0; k < read.size(); ++k) {
            const bool set = port.select == 0x81 && k < 2;
            EXPECT_EQ(read[k], set ? (k == 0 ? 0x12345678u : 0x9ABCDEF0u)
                                   : vmemodel::Glt9066Card::MemoryWord(port.fpga, port.select, k))
                << k;
        }
    }
    EXPECT_EQ(vmemodel::Glt9066Card::MemoryWord(2, 0x81, 0x10005), 0x00050281u);
}
