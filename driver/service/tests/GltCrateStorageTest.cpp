#include "DDrDevProgress.h"
#include "DDrDeviceVme.h"
#include "DDrLogicDevEEPROM_SPI_GLT.h"
#include "DDrLogicDevFlashFPGA.h"
#include "DDrLogicDevFlashRegisters.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "SettingHold.h"
#include "TRcDescTestSupport.h"
#include "TRcQW1066LookUpTable.h"
#include "TestGltCrateDevice.h"
#include "TestSafetyKey.h"
#include "TestTempFolder.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace glt_crate_storage_test {

using Controller = pcimodel::FlashController;
using Mezzanine = vmemodel::Glt9066Card::Mezzanine;

constexpr int32_t DataZoneBytes = 0x2000;
constexpr uint32_t DataZoneWords = DataZoneBytes / 4;

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Words whose bytes, least significant first, are the given bytes.
std::vector<int32_t> Words(const std::vector<uint8_t>& bytes)
{
    // The zone's words carry their bytes low byte first, whatever the host.
    std::vector<int32_t> words(bytes.size() / 4);
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = static_cast<int32_t>(bytes[4 * k] | uint32_t{bytes[4 * k + 1]} << 8 |
                                        uint32_t{bytes[4 * k + 2]} << 16 | uint32_t{bytes[4 * k + 3]} << 24);
    }
    return words;
}

// The flash and the second EEPROM of a GLT9066 found in a crate, reached
// through its VME device while the board library reaches the same card
// through the device's window.
class GltCrateStorageTest : public testing::Test
{
protected:
    explicit GltCrateStorageTest(Mezzanine mezzanine = Mezzanine::Frt1066) : crate(mezzanine) {}

    void SetUp() override
    {
        ASSERT_NE(crate.device, nullptr);
        registers = std::make_unique<DDrLogicDevFlashRegisters>(&crate.device->GetControl());
        storage = std::make_unique<DDrLogicDevFlashStorage>(progress, registers.get(), 0);
        fpga = std::make_unique<DDrLogicDevFlashFPGA>(progress, registers.get());
        key.emplace();
    }
    void TearDown() override { key.reset(); }

    void* Window() const { return crate.device->GetBoardLibraryHandle(); }
    Controller& Flash() { return crate.card.Flash(); }

    TestGltCrateDevice crate;
    DDrDevProgress progress;
    std::unique_ptr<DDrLogicDevFlashRegisters> registers;
    std::unique_ptr<DDrLogicDevFlashStorage> storage;
    std::unique_ptr<DDrLogicDevFlashFPGA> fpga;
    std::optional<TestSafetyKey> key;
};

TEST_F(GltCrateStorageTest, DataZonesAgreeWithTheBoardLibrary)
{
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const int32_t location = 1 + static_cast<int32_t>(seed % 2);
        std::vector<uint8_t> bytes = RandomBytes(DataZoneBytes, seed);
        std::vector<int32_t> words = Words(bytes);
        ASSERT_EQ(storage->WriteZone(words.data(), DataZoneWords, location).GetCode(), VI_SUCCESS);
        std::vector<uint8_t> library(DataZoneBytes);
        ASSERT_EQ(glt9066_flash_read_data(Window(), location, library.data(), &DataZoneBytes), 0);
        EXPECT_EQ(library, bytes);

        bytes = RandomBytes(DataZoneBytes, seed + 100);
        ASSERT_EQ(glt9066_flash_write_data(Window(), location, bytes.data(), &DataZoneBytes), 0);
        std::vector<int32_t> back(DataZoneWords);
        ASSERT_EQ(storage->ReadZone(back.data(), DataZoneWords, location).GetCode(), VI_SUCCESS);
        EXPECT_EQ(back, Words(bytes));
    }
}

TEST_F(GltCrateStorageTest, ABadBlockMidWriteIsReplacedAndTheWriteRetried)
{
    Flash().FailBlockOnWrite(Controller::BlockOf(15, 3));
    const std::vector<uint8_t> bytes = RandomBytes(DataZoneBytes, 9);
    std::vector<int32_t> words = Words(bytes);
    ASSERT_EQ(storage->WriteZone(words.data(), DataZoneWords, 2).GetCode(), VI_SUCCESS);
    EXPECT_EQ(storage->GetReplacedBlocks(), 1);
    EXPECT_EQ(Flash().TablesReceived(), 1u);
    EXPECT_EQ(Flash().Table()[Controller::BlockOf(15, 3)] & DDrLogicDevFlashStorage::GoodBit, 0);
    std::vector<uint8_t> library(DataZoneBytes);
    ASSERT_EQ(glt9066_flash_read_data(Window(), 2, library.data(), &DataZoneBytes), 0);
    EXPECT_EQ(library, bytes);
}

TEST_F(GltCrateStorageTest, ZoneSizesAndTheTableAgreeWithTheBoardLibrary)
{
    std::mt19937 random(23);
    for (uint32_t zone = 0; zone < 16; ++zone) {
        Flash().SetZoneSize(zone, static_cast<uint32_t>(random()) >> 8);
    }
    Flash().SetZoneSize(14, 4096);
    Flash().FailBlockOnWrite(Controller::BlockOf(14, 0));
    std::vector<int32_t> words(Flash().ZoneSize(14) / 4 + 1);
    storage->SetDataObject(words.data(), Flash().ZoneSize(14));
    ASSERT_EQ(storage->InternalWriteZone(14), MORVANE_ERROR_FLASH_WRITE);
    ASSERT_EQ(storage->UpdateTranslationTable().GetCode(), VI_SUCCESS);
    std::array<uint16_t, 1024> table{};
    ASSERT_EQ(glt9066_flash_read_table(Window(), table.data()), 0);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), Flash().Table().begin()));
    EXPECT_EQ(table[Controller::BlockOf(14, 0)] & DDrLogicDevFlashStorage::GoodBit, 0);

    std::array<MvGltFlashArea, 16> areas{};
    ASSERT_EQ(glt9066_flash_read_info(Window(), areas.data()), 0);
    for (const int32_t location : {1, 2}) {
        uint32_t bytes = 0;
        ASSERT_EQ(storage->LocationSizeInBytes(location, &bytes, 1).GetCode(), VI_SUCCESS);
        EXPECT_EQ(bytes, areas[static_cast<size_t>(location + 13)].size) << location;
    }
    for (const uint32_t image : {1u, 7u, 8u, 14u}) {
        const uint32_t number = (image - 1) / 7 + 1;
        const auto configuration = static_cast<int32_t>((image - 1) % 7 + 1);
        uint32_t bytes = 0;
        ASSERT_EQ(fpga->LocationSizeInBytes(configuration, &bytes, number).GetCode(), VI_SUCCESS);
        EXPECT_EQ(bytes, areas[image - 1].size) << number << "/" << configuration;
    }
}

TEST_F(GltCrateStorageTest, ImagesAgreeWithTheBoardLibraryAndLoad)
{
    const TestTempFolder folder;
    Flash().SetZoneSize(9, 4096);
    const std::vector<uint8_t> image = RandomBytes(3000, 5);
    const int32_t size = static_cast<int32_t>(image.size());
    ASSERT_EQ(glt9066_flash_write_fpga_area(Window(), 3, 2, image.data(), &size), 0);
    const std::string copy = folder.PathOf("zone9.bin");
    UTlFile file(false);
    ASSERT_TRUE(file.fopen(copy.c_str(), "wb"));
    ASSERT_EQ(fpga->ReadZone(2, 3, file).GetCode(), VI_SUCCESS);
    file.fclose();
    std::ifstream in(copy, std::ios::binary);
    const std::vector<uint8_t> back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(back.size(), 4096u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));

    EXPECT_EQ(fpga->ProgramFPGA(2, 3).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Flash().Loads(), std::vector<uint32_t>{9});
    EXPECT_EQ(fpga->ProgramFPGA(2, 4).GetCode(), MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE)
        << "zone 10 is empty";
    Flash().AwaitTable();
    EXPECT_EQ(fpga->ProgramFPGA(2, 3).GetCode(), MORVANE_ERROR_FLASH_EMPTY);
}

// The start-up check and the table clear report what the controller shows
// through the hardware-assertion hook.
TEST_F(GltCrateStorageTest, StartUpTextsGoToTheHardwareAssertionObserver)
{
    std::vector<std::string> messages;
    const SettingHold observer(
        &UTlFunc::SetHWAssertObserver,
        [&messages](const char*, const char*, int, const char* message) { messages.emplace_back(message); });
    struct Row
    {
        const char* what;
        uint32_t control;
        uint32_t state;
        int32_t code;
        bool backplane;
        std::vector<std::string> texts;
    };
    const Row rows[] = {
        {"sound", 2, 0x420015, VI_SUCCESS, false, {}},
        {"both table bits", 3, 0x42000B, VI_SUCCESS, false, {"but has also the table already loaded"}},
        {"no table bit", 0, 0x420015, VI_SUCCESS, false, {"but has also the table already loaded"}},
        {"empty flash, backplane load",
         1u << 28 | 1,
         0x420015,
         MORVANE_ERROR_FLASH_EMPTY,
         true,
         {"but a FPGA load is requested from backplane lines"}},
        {"backplane load without done",
         1u << 27 | 2 | 1u << 4,
         0x420015,
         MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE,
         true,
         {}},
        {"never idle", 2, 0x420000, MORVANE_ERROR_FLASH_FAILURE, false, {"even after a 'reset'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        messages.clear();
        crate.card.Pin(Controller::ControlRegister, row.control);
        crate.card.Pin(Controller::StateRegister, row.state);
        bool fromBackplane = !row.backplane;
        EXPECT_EQ(storage->InitFlash(&fromBackplane).GetCode(), row.code);
        EXPECT_EQ(fromBackplane, row.backplane);
        ASSERT_EQ(messages.size(), row.texts.size());
        for (size_t k = 0; k < messages.size(); ++k) {
            EXPECT_NE(messages[k].find(row.texts[k]), std::string::npos) << messages[k];
        }
    }
    messages.clear();
    crate.card.Pin(Controller::ControlRegister, 2);
    EXPECT_EQ(storage->ClearTranslationTable().GetCode(), MORVANE_ERROR_FLASH_FAILURE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("is NOT waiting for a translation table update, after a reset TBL"),
              std::string::npos);
    crate.card.Unpin(Controller::ControlRegister);
    crate.card.Unpin(Controller::StateRegister);
}

TEST_F(GltCrateStorageTest, TheLockGuardsEveryChangeOnTheCrate)
{
    key.reset();
    std::vector<int32_t> words(DataZoneWords, 7);
    EXPECT_EQ(storage->WriteZone(words.data(), DataZoneWords, 1).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(storage->EraseZone(1).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(fpga->EraseFlash(1, 1).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(storage->ClearTranslationTable().GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(Flash().PagesWritten(), 0u);
    EXPECT_EQ(Flash().TablesReceived(), 0u);
    EXPECT_EQ(storage->ReadZone(words.data(), DataZoneWords, 1).GetCode(), VI_SUCCESS) << "reads stay open";
    EXPECT_EQ(fpga->ProgramFPGA(1, 1).GetCode(), MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE) << "loads as well";
}

// The second EEPROM is the one the board library reads.
class GltCrateEepromTest : public GltCrateStorageTest
{
protected:
    explicit GltCrateEepromTest(Mezzanine mezzanine = Mezzanine::Frt1066, uint32_t kind = 5)
        : GltCrateStorageTest(mezzanine), desc(RcDecoded(RcDigitizerImage().Field(78, 8, 8, kind)))
    {}
    void SetUp() override
    {
        GltCrateStorageTest::SetUp();
        eeprom =
            std::make_unique<DDrLogicDevEEPROM_SPI_GLT>(attributes, &crate.device->GetControl(), *desc, 4);
    }

    std::unique_ptr<TRcDesc> desc;
    UTlAttrList attributes{1};
    std::unique_ptr<DDrLogicDevEEPROM_SPI_GLT> eeprom;
};

TEST_F(GltCrateEepromTest, TheIdentityIsWhatTheBoardLibraryReads)
{
    const std::string text = "GLT9066\nSN-000123\nrev B\n2026-12-17\nQW1066\nfactory\nMorvane calibration";
    std::vector<int32_t> words((text.size() + 4) / 4, 0);
    std::memcpy(words.data(), text.c_str(), text.size());
    ASSERT_EQ(eeprom->WriteBoardId(words.data(), static_cast<uint32_t>(words.size())).GetCode(), VI_SUCCESS);
    char identification[103] = {};
    ASSERT_EQ(glt9066_read_identification(Window(), identification, sizeof identification), 0);
    const char* const expected[] = {"GLT9066", "SN-000123",          "rev B", "2026-12-17", "QW1066",
                                    "factory", "Morvane calibration"};
    const size_t positions[] = {0, 17, 30, 43, 56, 69, 82};
    for (size_t field = 0; field < 7; ++field) {
        EXPECT_STREQ(identification + positions[field], expected[field]) << field;
    }
}

TEST_F(GltCrateEepromTest, PolynomialsAreWhatTheBoardLibraryReads)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    for (int32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        float coefficients[10];
        for (float& coefficient : coefficients) {
            coefficient = value(random);
        }
        ASSERT_EQ(eeprom->WriteLookUpPolynom(index, coefficients, 10).GetCode(), VI_SUCCESS);
        float library[10] = {};
        ASSERT_EQ(frt1066_eeprom_read_lookup(Window(), index, library, 10, nullptr, 0), 0);
        EXPECT_EQ(std::memcmp(library, coefficients, sizeof library), 0);

        for (float& coefficient : coefficients) {
            coefficient = value(random);
        }
        ASSERT_EQ(frt1066_eeprom_write_lookup(Window(), index, coefficients, 10), 0);
        float back[10] = {};
        ASSERT_EQ(eeprom->ReadLookUpPolynom(index, back, 10).GetCode(), VI_SUCCESS);
        EXPECT_EQ(std::memcmp(back, coefficients, sizeof back), 0);
    }
}

// The board library's table and the driver's own, built from one stored
// polynomial, hold the same codes: negative values round away from zero in
// both, so a polynomial of -1 gives -1 and not 0.
TEST_F(GltCrateEepromTest, LookupTablesAreWhatTheBoardLibraryBuilds)
{
    std::vector<std::array<float, 10>> polynomials{{-1.0f},        {-0.5f},       {-100.0f},
                                                   {-2047.6f},     {-2048.4f},    {2047.4f},
                                                   {-3.25f, 1.5f}, {0.0f, -1.0f}, {12.5f, 0.6f, -1.2e-4f}};
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int32_t set = 0; set < 8; ++set) {
        polynomials.push_back(
            {2100.0f * unit(random), 1.2f * unit(random), 3e-4f * unit(random), 1e-7f * unit(random)});
    }
    // A 12-bit module: its table holds every code the board library's does.
    const std::unique_ptr<TRcDesc> twelveBits =
        RcDecoded(RcDigitizerImage().Field(78, 8, 8, 5).Field(36, 24, 8, 12));
    ASSERT_EQ(twelveBits->GetNbrOfDataBits(), 12);
    eeprom =
        std::make_unique<DDrLogicDevEEPROM_SPI_GLT>(attributes, &crate.device->GetControl(), *twelveBits, 4);
    for (size_t set = 0; set < polynomials.size(); ++set) {
        SCOPED_TRACE(set);
        ASSERT_EQ(eeprom->WriteLookUpPolynom(1, polynomials[set].data(), 10).GetCode(), VI_SUCCESS);
        std::vector<int16_t> library(4096);
        ASSERT_EQ(frt1066_eeprom_read_lookup(Window(), 1, nullptr, 0, library.data(), 4096), 0);
        const TRcQW1066LookUpTable* const table = eeprom->GetQW1066LookUp(1);
        ASSERT_NE(table, nullptr);
        int32_t differing = 0;
        for (int32_t i = 0; i < 4096; ++i) {
            const int32_t driver = table->GetValues()[i] >> 20;
            if (library[static_cast<size_t>(i)] != driver * 16 && differing++ < 3) {
                ADD_FAILURE() << "entry " << i << ": library " << library[static_cast<size_t>(i)] / 16.0
                              << ", driver " << driver;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The ADC delays and FIR filters the driver keeps are the zones the board
// library reads, and the other way round: the driver's values carry their
// 16 bits in the high half of each word.
TEST_F(GltCrateEepromTest, DelaysAndFiltersAreWhatTheBoardLibraryReads)
{
    struct Zone
    {
        int32_t index;
        int32_t count;
        // The board library's access of the zone: its words written or read.
        std::function<ViInt32(void*, int16_t*, bool)> library;
    };
    const auto delays = [](int32_t mode) {
        return [mode](void* regs, int16_t* values, bool write) {
            auto* const words = reinterpret_cast<ViUInt16*>(values);
            return write ? frt1066_eeprom_write_adcdelays(regs, mode, words, 4)
                         : frt1066_eeprom_read_adcdelays(regs, mode, words, 4);
        };
    };
    const auto filter = [](int32_t type, int32_t kind) {
        return [type, kind](void* regs, int16_t* values, bool write) {
            return write ? frt1066_eeprom_write_firfilter(regs, type, kind, values, 164)
                         : frt1066_eeprom_read_firfilter(regs, type, kind, values, 164);
        };
    };
    const std::vector<Zone> zones{{1, 4, delays(1)},      {2, 4, delays(2)},      {4, 4, delays(4)},
                                  {2, 164, filter(2, 0)}, {3, 164, filter(2, 1)}, {4, 164, filter(4, 0)},
                                  {5, 164, filter(4, 1)}};
    std::mt19937 random(41);
    for (const Zone& zone : zones) {
        const bool isFilter = zone.count == 164;
        SCOPED_TRACE(std::string(isFilter ? "filter " : "delays ") + std::to_string(zone.index));
        const auto count = static_cast<uint32_t>(zone.count);
        std::vector<int32_t> driver(count);
        for (int32_t& value : driver) {
            value = static_cast<int32_t>(random() << 16);
        }
        const auto write = isFilter ? &DDrLogicDevEEPROM_SPI_GLT::WriteFIRFilter
                                    : &DDrLogicDevEEPROM_SPI_GLT::WriteADCDelays;
        const auto read =
            isFilter ? &DDrLogicDevEEPROM_SPI_GLT::ReadFIRFilter : &DDrLogicDevEEPROM_SPI_GLT::ReadADCDelays;
        ASSERT_EQ(((*eeprom).*write)(zone.index, count, driver.data()), VI_SUCCESS);
        std::vector<int16_t> library(count);
        ASSERT_EQ(zone.library(Window(), library.data(), false), 0);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(library[i], static_cast<int16_t>(static_cast<uint32_t>(driver[i]) >> 16)) << i;
        }

        for (int16_t& value : library) {
            value = static_cast<int16_t>(random());
        }
        ASSERT_EQ(zone.library(Window(), library.data(), true), 0);
        ASSERT_EQ(((*eeprom).*read)(zone.index, count, driver.data()), VI_SUCCESS);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(static_cast<uint32_t>(driver[i]),
                      static_cast<uint32_t>(static_cast<uint16_t>(library[i])) << 16)
                << i;
        }
    }
}

class GltCrateFrt9566Test : public GltCrateEepromTest
{
protected:
    GltCrateFrt9566Test() : GltCrateEepromTest(Mezzanine::Frt9566, 6) {}
};

// Gains and offsets go through the board library's caliber record in the
// module's window: each value is a pair, gain in the high half.
TEST_F(GltCrateFrt9566Test, GainsAndOffsetsGoThroughTheCardsCaliber)
{
    std::vector<int32_t> values(8, -1);
    EXPECT_EQ(eeprom->ReadADCGainOffset(8, values.data()).GetCode(), UD_ERROR_FRT9566_EEPROM_NODATA)
        << "a real module's EEPROM without record";
    const std::vector<int32_t> written{0x00010002, 0x7FFF8000, -1, 0, 0x12345678, 5, 6, 0x40000000};
    ASSERT_EQ(eeprom->WriteADCGainOffset(8, written.data()).GetCode(), VI_SUCCESS);
    std::array<uint16_t, 16> pairs{};
    ASSERT_EQ(frt9566_eeprom_read_caliber(Window(), pairs.data()), 0);
    EXPECT_EQ(pairs[0], 1);
    EXPECT_EQ(pairs[1], 2);
    EXPECT_EQ(pairs[9], 0x5678);
    for (uint16_t& pair : pairs) {
        pair = static_cast<uint16_t>(pair + 1);
    }
    ASSERT_EQ(frt9566_eeprom_write_caliber(Window(), pairs.data()), 0);
    ASSERT_EQ(eeprom->ReadADCGainOffset(8, values.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(values[0], 0x00020003);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[4], 0x12355679);
    key.reset();
    EXPECT_EQ(eeprom->WriteADCGainOffset(8, written.data()).GetCode(), MORVANE_ERROR_NO_ACCESS);
    ASSERT_EQ(frt9566_eeprom_read_caliber(Window(), pairs.data()), 0);
    EXPECT_EQ(pairs[0], 2) << "unchanged";
}

} // namespace glt_crate_storage_test
