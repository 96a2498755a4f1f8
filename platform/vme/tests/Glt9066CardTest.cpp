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
