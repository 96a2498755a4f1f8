#include "Glt9066Card.h"
#include "PciModule.h"
#include "VmeCrate.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<pcimodel::PciModule> CardModule()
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
    const auto module = CardModule();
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

// The bridge's interrupt control register shows the card's request as its
// local interrupt input while it is pending, whether the bridge passes it on
// or not, and no longer once it is acknowledged.
TEST(Glt9066CardTest, TheBridgeShowsThePendingInterruptAsItsLocalInput)
{
    using pcimodel::PciModule;
    const auto module = CardModule();
    vmemodel::Glt9066Card card(module, vmemodel::Glt9066Card::Mezzanine::Frt1066);
    const auto intcsr = [&module] {
        uint32_t value = 0;
        module->ReadControl(PciModule::InterruptControlRegister, value);
        return value & PciModule::LocalInterruptActiveBit;
    };
    module->WriteDirect(0x304, 0x4000000);
    module->WriteDirect(0x2350, 0x20000B0);
    EXPECT_NE(intcsr(), 0u) << "pending, the bridge's enables off";
    module->WriteControl(PciModule::InterruptControlRegister, 0x900);
    EXPECT_NE(intcsr(), 0u) << "pending, passed on";
    module->WriteDirect(0x304, 0x84000000);
    EXPECT_EQ(intcsr(), 0u) << "acknowledged";
}

// Each front end names its type in bits 16-23 of its identity word; an
// FRT9566 has one front end, the others two.
TEST(Glt9066CardTest, EachFrontEndNamesItsType)
{
    using Mezzanine = vmemodel::Glt9066Card::Mezzanine;
    struct Row
    {
        Mezzanine mezzanine;
        uint32_t first;
        uint32_t second;
    };
    for (const Row& row :
         {Row{Mezzanine::Frt1066, 17, 17}, Row{Mezzanine::Frt9566, 18, 0}, Row{Mezzanine::Qw1066, 14, 14}}) {
        const auto module = CardModule();
        vmemodel::Glt9066Card card(module, row.mezzanine);
        uint32_t word = 0;
        module->ReadDirect(0x401C, word);
        EXPECT_EQ(word >> 16 & 0xFF, row.first) << static_cast<int>(row.mezzanine);
        module->ReadDirect(0x441C, word);
        EXPECT_EQ(word >> 16 & 0xFF, row.second) << static_cast<int>(row.mezzanine);
    }
}

TEST(Glt9066CardTest, TheDdr2ControllersAnswerOnlyWhileOpen)
{
    const auto module = CardModule();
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

// The COMM clock managers lock once the controls a digitizer enables are
// set, alone or within the board library's full set.
TEST(Glt9066CardTest, TheCommClockManagersLockWithTheDigitizersControls)
{
    const auto module = CardModule();
    vmemodel::Glt9066Card card(module, vmemodel::Glt9066Card::Mezzanine::Qw1066);
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0xBF0000, 0xBF000F}, {0x1FF0000, 0x1FF000F}, {0x3F0000, 0x3F0000}, {0x1BF0000, 0x1BF000F}, {0, 0}};
    for (const auto& [control, status] : rows) {
        module->WriteDirect(0x2680, control);
        uint32_t word = 0;
        module->ReadDirect(0x2680, word);
        EXPECT_EQ(word, status) << std::hex << control;
    }
}

// Past the words a test set, each FPGA buffer behind a read port holds the
// words that name their source and index, so a reader's unscrambling shows.
TEST(Glt9066CardTest, TheReadPortsMemoriesNameTheirSourceAndIndex)
{
    const auto module = CardModule();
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

namespace {

struct Card
{
    std::shared_ptr<pcimodel::PciModule> module = CardModule();
    vmemodel::Glt9066Card card{module, vmemodel::Glt9066Card::Mezzanine::Frt1066};

    uint32_t Read(uint32_t address) const
    {
        uint32_t word = 0;
        module->ReadDirect(address, word);
        return word;
    }
    void Write(uint32_t address, uint32_t word) const { module->WriteDirect(address, word); }
    // Runs a self-test on a bank and reads its status once the test ended.
    uint32_t SelfTest(uint32_t bank, uint32_t command) const
    {
        const uint32_t control = bank == 0 ? 0x2680 : 0x26A4;
        Write(control, command);
        uint32_t status = Read(control + 4);
        for (int reads = 0; (status & 0x100) != 0 && reads < 10; ++reads) {
            status = Read(control + 4);
        }
        return status;
    }
};

} // namespace

// Each FPGA's selector picks the page its paged registers show; page 0
// keeps the clock managers and links, the other pages words of their own.
TEST(Glt9066CardTest, PagedRegistersKeepAWordPerPage)
{
    const Card c;
    struct Case
    {
        uint32_t selector;
        uint32_t address;
    };
    const Case cases[] = {{0x2024, 0x229C}, {0x2024, 0x2330}, {0x2424, 0x270C}, {0x2424, 0x2698}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        for (uint32_t page = 0; page < 3; ++page) {
            c.Write(k.selector, page);
            c.Write(k.address, 0x100 * k.address + page + 1);
        }
        for (const uint32_t page : {2u, 0u, 1u}) {
            c.Write(k.selector, page);
            EXPECT_EQ(c.Read(k.address), 0x100 * k.address + page + 1) << page;
            EXPECT_EQ(c.card.PagedRegister(k.address, page), 0x100 * k.address + page + 1) << page;
        }
        c.Write(k.selector, 0);
    }
    // The library's DDR2 host access shows the COMM FPGA's page 1.
    c.Write(0x2424, 1);
    c.Write(0x2698, 0x5A5A);
    c.Write(0x2424, 0);
    c.Write(0x2624, 1);
    EXPECT_EQ(c.Read(0x2698), 0x5A5Au);
    c.Write(0x2624, 0);
    c.Write(0x2680, 0x1FF0000);
    c.Write(0x2624, 1);
    c.Write(0x2680, 0x400);
    c.Write(0x2624, 0);
    EXPECT_EQ(c.Read(0x2680), 0x1FF000Fu) << "bank A's command leaves the clock manager as it was";
    EXPECT_EQ(c.Read(0x2200 + 0x7C), 0u) << "below the paged registers";
}

TEST(Glt9066CardTest, TheAccessLockIsHeldBetweenTakeAndRelease)
{
    const Card c;
    c.Write(0x2624, 1);
    for (const uint32_t take : {0x400u, 0x1400u}) {
        SCOPED_TRACE(take);
        c.Write(0x26A4, 1);
        c.Write(0x26A4, take);
        EXPECT_EQ(c.Read(0x26A8) & 0x1001u, 0x1001u);
        c.Write(0x26A4, 0x800);
        EXPECT_EQ(c.Read(0x26A8) & 0x1001u, 0x1u);
    }
}

// The self-tests report the lanes whose delays lie outside their eye, as a
// calibration scan of the delays finds them.
TEST(Glt9066CardTest, TheSelfTestsReportTheLanesOutsideTheirEye)
{
    Card c;
    c.Write(0x2624, 1);
    for (const uint32_t command : {0x38u, 0x238u}) {
        SCOPED_TRACE(command);
        const uint32_t status = c.SelfTest(0, command);
        EXPECT_EQ(status & 0xFF0700u, 0x200u) << "nominal delays lie in the default eye";
        EXPECT_EQ(c.Read(0x26A0), 0u);
    }
    c.card.SetEye(0, 3, {5, 8, 0, 12});
    c.card.SetEye(0, 6, {0, 8, 7, 9});
    EXPECT_EQ(c.SelfTest(0, 0x38) & 0xFF0700u, 0x480000u);
    EXPECT_EQ(c.Read(0x26A0), 2u) << "one error per lane";
    EXPECT_EQ(c.SelfTest(1, 0x38) & 0xFF0700u, 0x200u) << "the other bank keeps its own eyes";

    // Lane 3's coarse delay up by one step, lane 6's fine delay up by one.
    c.Write(0x2680, 0xFF430000);
    c.Write(0x2680, 0x00160000);
    EXPECT_EQ(c.SelfTest(0, 0x238) & 0xFF0700u, 0x200u);
    for (int step = 0; step < 4; ++step) {
        c.Write(0x2680, 0xFF430000);
    }
    EXPECT_EQ(c.SelfTest(0, 0x238) & 0xFF0700u, 0x80000u) << "coarse 9 is past the eye";
    EXPECT_EQ(c.card.LaneTap(0, 3).coarse, 9);

    c.card.FailPattern(1, 3);
    EXPECT_EQ(c.SelfTest(1, 0x38) & 0xFF0700u, 0u) << "the long test runs pattern 3";
    EXPECT_EQ(c.SelfTest(1, 0x238) & 0xFF0700u, 0x200u);
    EXPECT_EQ(c.SelfTest(1, 0x28) & 0xFF0700u, 0xA10200u) << "a pattern test names its pattern";

    c.card.SetTestCannotRun(1, true);
    EXPECT_EQ(c.SelfTest(1, 0x38) & 0xFF0700u, 0x400u) << "not busy, no pass, no lanes";
}

TEST(Glt9066CardTest, ASelfTestStaysBusyForAFewReads)
{
    const Card c;
    c.Write(0x2624, 1);
    c.Write(0x2680, 0x238);
    std::vector<uint32_t> busy;
    for (int k = 0; k < 3; ++k) {
        busy.push_back(c.Read(0x2684) & 0x300);
    }
    EXPECT_EQ(busy, (std::vector<uint32_t>{0x300, 0x200, 0x200}));
}

// The words the engines poll follow a load, a force trigger and a stop:
// FIFO empty, then stopped; the ClearADC edges of the FRT1066 main status.
TEST(Glt9066CardTest, TheEngineStatusWordsFollowLoadTriggerAndStop)
{
    Card c;
    struct Step
    {
        uint32_t value;
        uint32_t fifo;
        uint32_t edges;
    };
    const Step steps[] = {
        {0x40200000, 0x1, 0},       {0x50000000, 0x2, 0x10000}, {0, 0x1, 0x30000},
        {0x8000000, 0x1, 0},        {0x40600008, 0x1, 0},       {0x50600008, 0x2, 0x10000},
        {0x40600008, 0x2, 0x10000}, {8, 0x1, 0x30000},          {0x8000008, 0x1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        c.Write(0x2310, step.value);
        c.Write(0x2314, step.value);
        EXPECT_EQ(c.Read(0x2310), step.value | step.fifo);
        EXPECT_EQ(c.Read(0x2314), step.value | step.fifo);
        EXPECT_EQ(c.Read(0x4200) & 0x30000u, step.edges);
    }
    c.card.SetFillNeverEnds(true);
    c.Write(0x2310, 0x50000000);
    EXPECT_EQ(c.Read(0x2310) & 3u, 1u) << "a fill that never ends stays empty";
}

TEST(Glt9066CardTest, TheDdr2LinkShowsBusyForTheReadsSet)
{
    Card c;
    c.Write(0x270C, 0x0C);
    c.card.SetDdr2BusyReads(2);
    std::vector<uint32_t> words;
    for (int k = 0; k < 3; ++k) {
        words.push_back(c.Read(0x270C));
    }
    EXPECT_EQ(words, (std::vector<uint32_t>{0xF00C, 0xF00C, 0x0C}));
}

// The request server's wait polls bit 16 of 0x300 until the acquisition
// ends: after the reads set, or when another thread ends it.
TEST(Glt9066CardTest, TheWaitWordShowsTheAcquisitionRunning)
{
    Card c;
    c.Write(0x300, 0x20000);
    c.Write(0x360, 0x10000);
    EXPECT_EQ(c.Read(0x300), 0x20000u) << "no running reads set: ended at once";
    c.card.SetRunningReads(2);
    c.Write(0x360, 0x10000);
    std::vector<uint32_t> words;
    for (int k = 0; k < 3; ++k) {
        words.push_back(c.Read(0x300));
    }
    EXPECT_EQ(words, (std::vector<uint32_t>{0x30000, 0x30000, 0x20000}));
    c.card.SetRunningReads(1000000);
    c.Write(0x360, 0x10000);
    EXPECT_EQ(c.Read(0x300) & 0x10000u, 0x10000u);
    std::thread ender([&] { c.card.EndAcquisition(); });
    ender.join();
    EXPECT_EQ(c.Read(0x300) & 0x10000u, 0u);
    EXPECT_TRUE(c.card.Acquiring()) << "the mezzanine's state stays";
}

namespace {

// Writes a descriptor identifier into words 17 to 20 of the module's bridge
// EEPROM (low byte first, each word as two 16-bit words, high half first).
void StoreIdentifier(pcimodel::PciModule& module, const std::string& identifier)
{
    for (uint32_t word = 17; word <= 20; ++word) {
        uint32_t value = 0;
        for (uint32_t byte = 0; byte < 4; ++byte) {
            const uint32_t k = (word - 17) * 4 + byte;
            value |= k < identifier.size() ? uint32_t{static_cast<uint8_t>(identifier[k])} << (8 * byte) : 0;
        }
        module.Eeprom().SetWord(2 * word, static_cast<uint16_t>(value >> 16));
        module.Eeprom().SetWord(2 * word + 1, static_cast<uint16_t>(value));
    }
}

} // namespace

// An FPGA configuration loaded from flash starts the FPGA afresh: the
// ClearADC edges of the last acquisition and its filled FIFO are gone, so
// the next start is not refused.
TEST(Glt9066CardTest, AnFpgaLoadClearsTheClearAdcEdgesAndTheFill)
{
    Card c;
    c.Write(0x2310, 0x50000000);
    c.Write(0x2310, 0);
    ASSERT_EQ(c.Read(0x4200) & 0x30000u, 0x30000u);
    c.Write(0x2310, 0x50000000);
    ASSERT_EQ(c.Read(0x2310) & 3u, 2u);
    c.Write(0xC80, (6u << 28) | 0x2000000);
    EXPECT_EQ(c.card.Flash().Loads(), (std::vector<uint32_t>{6}));
    EXPECT_EQ(c.Read(0x4200) & 0x30000u, 0u);
    EXPECT_EQ(c.Read(0x2310) & 3u, 1u);
    c.Write(0xC84, 0);
    EXPECT_EQ(c.Read(0x2310) & 3u, 1u) << "other flash writes leave the FPGA as it is";
}

// A GLT9006's acquisition ends at the force trigger that fills its FIFOs:
// the request server's wait sees bit 16 of 0x300 until then, whatever the
// running reads, and a fill that never ends keeps it running.
TEST(Glt9066CardTest, AGlt9006RunsUntilItsFifosAreFilled)
{
    struct Row
    {
        const char* identifier;
        bool glt9006;
    };
    for (const Row& row : {Row{"R3650E668", true}, Row{"R3650E669", true}, Row{"R3650E663", false},
                           Row{"R3650E6689", false}, Row{"", false}}) {
        SCOPED_TRACE(row.identifier);
        Card c;
        StoreIdentifier(*c.module, row.identifier);
        EXPECT_EQ(c.card.Glt9006Identity(), row.glt9006);
        c.Write(0x360, 0x10000);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.Read(0x300) & 0x10000u, row.glt9006 ? 0x10000u : 0u);
        }
        c.Write(0x2310, 0x40600008);
        EXPECT_EQ(c.Read(0x300) & 0x10000u, row.glt9006 ? 0x10000u : 0u) << "enabled, not yet triggered";
        c.Write(0x2310, 0x50600008);
        c.Write(0x2310, 8);
        EXPECT_EQ(c.Read(0x300) & 0x10000u, 0u) << "ended at the fill, and stays so after the finish";
        EXPECT_EQ(c.Read(0x304), 0u) << "the wait's answer";
    }
    Card c;
    StoreIdentifier(*c.module, "R3650E668");
    c.card.SetFillNeverEnds(true);
    c.Write(0x360, 0x10000);
    c.Write(0x2310, 0x50600008);
    EXPECT_EQ(c.Read(0x300) & 0x10000u, 0x10000u) << "a fill that never ends never ends the acquisition";
    c.card.EndAcquisition();
    EXPECT_EQ(c.Read(0x300) & 0x10000u, 0u);
}

// The mezzanine I/O acquisition flushes each ADC, checks it empty and
// flushed, starts it and polls until its FIFO is full.
TEST(Glt9066CardTest, TheMezzanineAdcsFillAfterTheReadsSet)
{
    Card c;
    struct Adc
    {
        uint32_t page;
        uint32_t address;
    };
    c.card.SetAdcFillReads(2);
    for (const Adc& adc : {Adc{0, 0x22FC}, Adc{1, 0x229C}}) {
        SCOPED_TRACE(adc.address);
        c.Write(0x2024, adc.page);
        c.Write(adc.address, 0);
        c.Write(adc.address, 0x40000000);
        EXPECT_EQ(c.Read(adc.address), 0x40000001u);
        c.Write(adc.address, 0x80000000);
        std::vector<uint32_t> full;
        for (int k = 0; k < 4; ++k) {
            full.push_back(c.Read(adc.address) & 3);
        }
        EXPECT_EQ(full, (std::vector<uint32_t>{1, 1, 2, 2}));
        c.Write(adc.address, 0);
        EXPECT_EQ(c.Read(adc.address), 0u);
    }
    c.Write(0x2024, 1);
    c.Write(0x22FC, 0x40000000);
    EXPECT_EQ(c.Read(0x22FC), 0x40000000u) << "page 1 keeps a plain word there";
}

// The driver's own registers of the same memories: the PROC FPGA's data
// port reads the buffer its identity names from the start, again after each
// selection; the COMM FPGA's indirect address reads the DDR2 bank its
// identity names only while the driver holds that bank's local bus; the
// memory controllers' port reads the memory the data source selects.
TEST(Glt9066CardTest, TheDriversRegistersReadTheMemoriesFromTheirStart)
{
    Card c;
    const auto reads = [&c](uint32_t address, uint32_t count) {
        std::vector<uint32_t> words(count);
        for (uint32_t& word : words) {
            word = c.Read(address);
        }
        return words;
    };
    using Card = vmemodel::Glt9066Card;
    for (int pass = 0; pass < 2; ++pass) {
        c.Write(0x2008, 0x81);
        EXPECT_EQ(reads(0x2000, 2),
                  (std::vector<uint32_t>{Card::MemoryWord(1, 0x81, 0), Card::MemoryWord(1, 0x81, 1)}));
    }
    c.card.SetDdr2Word(1, 0x104, 0xCAFE);
    c.Write(0x2408, 1);
    c.Write(0x2404, 0x100);
    EXPECT_EQ(reads(0x2404, 1), std::vector<uint32_t>{0x100}) << "the bus is not held";
    c.Write(0x2424, 1);
    c.Write(0x26A4, 0x1400);
    EXPECT_EQ(reads(0x2404, 3), (std::vector<uint32_t>{0, 0xCAFE, 0})) << "a page written";
    c.Write(0x2404, 0x10000);
    EXPECT_EQ(reads(0x2404, 2),
              (std::vector<uint32_t>{Card::MemoryWord(2, 1, 0x4000), Card::MemoryWord(2, 1, 0x4001)}));
    EXPECT_EQ(c.card.Ddr2MemoryWord(0, 0x100), Card::MemoryWord(2, 0, 0x40));
    for (const uint32_t source : {2u, 1u}) {
        c.Write(0x308, source << 16);
        EXPECT_EQ(reads(0x1850, 2),
                  (std::vector<uint32_t>{Card::TorMemoryWord(source, 0), Card::TorMemoryWord(source, 1)}));
    }
    EXPECT_EQ(Card::TorMemoryWord(2, 3), Card::MemoryWord(0, 2, 0x8003));
}

// A read of the bank port, word by word or as one block, leaves the memory
// as it was: what was never written still shows, through the COMM FPGA's
// indirect port, the words that name it.
TEST(Glt9066CardTest, ReadingTheBankPortLeavesTheMemoryAsItWas)
{
    using Card = vmemodel::Glt9066Card;
    ::Card c;
    c.Write(0x2608, 1);
    c.Write(0x2604, 0x8000);
    std::vector<uint32_t> block(4, 0xFFFFFFFF);
    ASSERT_EQ(c.module->ReadFixed(0x2600, block.data(), 4), pcimodel::PciModule::Access::Done);
    c.Write(0x2604, 0x4000);
    EXPECT_EQ(c.Read(0x2600), block[0]) << "both reads alike";
    for (const uint32_t address : {0x8000u, 0x800Cu, 0x4000u}) {
        EXPECT_EQ(c.card.Ddr2MemoryWord(1, address), Card::MemoryWord(2, 1, address / 4)) << address;
    }
}
