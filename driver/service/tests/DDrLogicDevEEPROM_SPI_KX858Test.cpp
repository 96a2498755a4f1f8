#include "DDrLogicDevEEPROM_SPI_KX858.h"

#include "DDrIOInterface.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SpiEepromTestDevice.h"
#include "TRcTOR866LookUpTable.h"
#include "TestSafetyKey.h"
#include "UTlAttrList.h"
#include "TRcDescTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace eeprom_kx858_test {

using Kx858 = DDrLogicDevEEPROM_SPI_KX858;

constexpr int32_t BoardId = 3;

// A digitizer descriptor with the given additional-EEPROM kind and
// channels of the given number of ADCs each.
std::unique_ptr<TRcDesc> Desc(uint32_t kind, uint32_t channels = 4, uint32_t adcsPerChannel = 1,
                              bool limit8Bits = false)
{
    RcImage image = RcDigitizerImage();
    image.Field(78, 8, 8, kind).Field(24, 8, 8, channels).Field(37, 0, 8, adcsPerChannel);
    image.Field(31, 22, 1, limit8Bits ? 1 : 0);
    return RcDecoded(image);
}

class EepromKx858Test : public testing::Test
{
protected:
    explicit EepromKx858Test(std::unique_ptr<TRcDesc> board = Desc(1))
        : desc(std::move(board)), attributes(1), control(device, BoardId, nullptr),
          eeprom(std::make_unique<Kx858>(attributes, &control, *desc))
    {}

    uint32_t Word(uint32_t word) const { return device.ModuleWord(word); }
    int32_t Attribute(const char* name)
    {
        int32_t value = 0;
        EXPECT_EQ(attributes.GetAttrLong(BoardId, name, &value).GetCode(), VI_SUCCESS) << name;
        return value;
    }
    static std::vector<int32_t> Ramp(int32_t first)
    {
        std::vector<int32_t> values(Kx858::TableValues);
        std::iota(values.begin(), values.end(), first);
        return values;
    }

    TestSafetyKey key;
    std::unique_ptr<TRcDesc> desc;
    SpiEepromTestDevice device;
    UTlAttrList attributes;
    HW_Control control;
    std::unique_ptr<Kx858> eeprom;
};

TEST_F(EepromKx858Test, KindOneHoldsATablePerAdcAndPublishesItsSizes)
{
    ASSERT_EQ(desc->GetAdditionnalEeprom(), 1);
    ASSERT_EQ(desc->GetADCNbr(), 4);
    EXPECT_EQ(Attribute("eeprom2Size"), 8192);
    EXPECT_EQ(Attribute("eeprom2LookUpSize"), 1024);
    for (int32_t index = 0; index < 4; ++index) {
        ASSERT_NE(eeprom->GetTor866LookUp(index), nullptr);
        EXPECT_EQ(eeprom->GetTor866LookUp(index)->GetId(), index);
    }
    for (int32_t index : {4, 7, 8, -1, 1000}) {
        EXPECT_EQ(eeprom->GetTor866LookUp(index), nullptr) << index;
    }
    eeprom.reset();
    int32_t size = 0;
    EXPECT_EQ(attributes.GetAttrLong(BoardId, "eeprom2Size", &size).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

TEST_F(EepromKx858Test, ATableWrittenInMemoryOnlyTouchesNoEeprom)
{
    TRcTOR866LookUpTable& table = *eeprom->GetTor866LookUp(2);
    table.SetLoaded(true);
    const std::vector<int32_t> values = Ramp(0x10000);
    EXPECT_EQ(eeprom->WriteLookUpTable(2, 1024, values.data(), false).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(table.GetLoaded());
    EXPECT_EQ(table.GetValues()[5], 0x10005u) << "all 32 bits are kept in memory";
    EXPECT_TRUE(device.moduleEeproms[0].WriteCycles().empty());
}

TEST_F(EepromKx858Test, ATableWrittenToTheEepromReadsBackThroughThePreload)
{
    const std::vector<int32_t> values = Ramp(0x12340);
    ASSERT_EQ(eeprom->WriteLookUpTable(2, 1024, values.data(), true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Word(0), Kx858::TablesMarker);
    EXPECT_EQ(Word(1025), 0x23402341u) << "two 16-bit values a word, the first high";
    EXPECT_EQ(Word(1536), 0x273E273Fu);
    std::vector<int32_t> back(1024);
    ASSERT_EQ(eeprom->ReadLookUpTable(2, 1024, back.data()), VI_SUCCESS);
    EXPECT_EQ(back[0], 0x2340) << "the low 16 bits come back";

    TRcTOR866LookUpTable& table = *eeprom->GetTor866LookUp(2);
    table.GetValues()[0] = 0;
    table.SetLoaded(true);
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), VI_SUCCESS);
    EXPECT_EQ(table.GetValues()[0], 0x2340u);
    EXPECT_FALSE(table.GetLoaded());
}

// The preload read straight into the tables: a read that failed part-way
// left a table with the EEPROM's first values and the rest of what it held,
// which the next configuration wrote into the digitizers as a whole table.
TEST_F(EepromKx858Test, APreloadWhoseReadFailsPartWayKeepsTheTablesItHeld)
{
    const std::vector<int32_t> stored = Ramp(0x1000);
    const std::vector<int32_t> held = Ramp(0x2000);
    ASSERT_EQ(eeprom->WriteLookUpTable(0, 1024, stored.data(), true).GetCode(), VI_SUCCESS);
    ASSERT_EQ(eeprom->WriteLookUpTable(0, 1024, held.data(), false).GetCode(), VI_SUCCESS);
    TRcTOR866LookUpTable& table = *eeprom->GetTor866LookUp(0);
    const auto values = [&table] {
        return std::vector<int32_t>(table.GetValues(), table.GetValues() + 1024);
    };
    struct Row
    {
        const char* what;
        int64_t lists; // passed before the failure: one for the marker, one a value
    };
    const Row rows[] = {
        {"after the first value", 1 + 1},
        {"half-way", 1 + 512},
        {"at the last value", 1 + 1023},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        table.SetLoaded(true);
        device.failure = MORVANE_ERROR_IO_READ;
        device.listsBeforeFailure = row.lists;
        EXPECT_GE(eeprom->PreloadLookUpTables().GetSeverity(), 2);
        device.listsBeforeFailure = -1;
        EXPECT_EQ(values(), held) << "no mixture of the EEPROM's values and the table's";
        EXPECT_FALSE(table.GetLoaded());
    }
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), VI_SUCCESS);
    EXPECT_EQ(values(), stored);
}

// A client's table read came straight into its array: one the module
// refused part way left the EEPROM's first values there beside the error.
// At whichever request it is refused, the array stays as it was.
TEST_F(EepromKx858Test, ATableReadTheModuleRefusedLeavesTheCallersValues)
{
    ASSERT_EQ(eeprom->WriteLookUpTable(1, 1024, Ramp(0x1000).data(), true).GetCode(), VI_SUCCESS);
    const std::vector<int32_t> untouched(1024, -7);
    for (const int64_t passed : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{1 + 512}, int64_t{1 + 1023}}) {
        SCOPED_TRACE(passed); // one list for the marker, then one a value
        std::vector<int32_t> values = untouched;
        device.failure = MORVANE_ERROR_IO_READ;
        device.listsBeforeFailure = passed;
        EXPECT_NE(eeprom->ReadLookUpTable(1, 1024, values.data()), VI_SUCCESS);
        device.listsBeforeFailure = -1;
        EXPECT_EQ(values, untouched);
    }
    std::vector<int32_t> back(1024);
    ASSERT_EQ(eeprom->ReadLookUpTable(1, 1024, back.data()), VI_SUCCESS);
    EXPECT_EQ(back, Ramp(0x1000));
}

// One marker at word 0 stands for all the tables, and a table takes many
// page writes: with the marker written first, a table write that stopped
// part-way left the marker over a mixture of old and new values (or over
// erased words, on a first write), which the next read and the preload
// took as good.
TEST_F(EepromKx858Test, ATableWriteThatStopsPartWayLeavesNoMarkedTable)
{
    const std::vector<int32_t> first = Ramp(0x1000);
    const std::vector<int32_t> second = Ramp(0x2000);
    struct Row
    {
        const char* what;
        bool writtenBefore;
        int64_t pages; // stored of the failing write
    };
    const Row rows[] = {
        {"first write, stopped in the values", false, 3},
        {"rewrite, stopped in the values", true, 17},
        {"rewrite, stopped at the last page of the values", true, 33},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.writtenBefore) {
            ASSERT_EQ(eeprom->WriteLookUpTable(1, 1024, first.data(), true).GetCode(), VI_SUCCESS);
        }
        TRcTOR866LookUpTable& table = *eeprom->GetTor866LookUp(1);
        const uint32_t kept = table.GetValues()[0];
        device.failure = MORVANE_ERROR_IO_WRITE;
        device.pagesBeforeFailure =
            static_cast<int64_t>(device.moduleEeproms[0].WriteCycles().size()) + row.pages;
        EXPECT_EQ(eeprom->WriteLookUpTable(1, 1024, second.data(), true).GetCode(), MORVANE_ERROR_IO_WRITE);
        device.pagesBeforeFailure = -1;
        EXPECT_EQ(table.GetValues()[0], kept) << "a failed write leaves the table in memory";
        std::vector<int32_t> back(1024, 7);
        EXPECT_EQ(eeprom->ReadLookUpTable(1, 1024, back.data()), MORVANE_ERROR_EEPROM2_DATA_INVALID);
        EXPECT_EQ(back[0], 7) << "nothing is copied without the marker";
        EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), MORVANE_ERROR_EEPROM2_DATA_INVALID);

        // The next whole write marks the tables again.
        ASSERT_EQ(eeprom->WriteLookUpTable(1, 1024, second.data(), true).GetCode(), VI_SUCCESS);
        EXPECT_EQ(Word(0), Kx858::TablesMarker);
        ASSERT_EQ(eeprom->ReadLookUpTable(1, 1024, back.data()), VI_SUCCESS);
        EXPECT_EQ(back, second);
    }
}

TEST_F(EepromKx858Test, ArgumentsAndMarkersAreCheckedBeforeAnyAccess)
{
    std::vector<int32_t> values(1024, 7);
    struct Row
    {
        const char* what;
        int32_t status;
        int32_t expected;
    };
    const Row rows[] = {
        {"index without a table", eeprom->WriteLookUpTable(4, 1024, values.data(), true).GetCode(),
         VI_ERROR_PARAMETER2},
        {"index 8", eeprom->WriteLookUpTable(8, 1024, values.data(), true).GetCode(), VI_ERROR_PARAMETER2},
        {"negative index", eeprom->WriteLookUpTable(-1, 1024, nullptr, true).GetCode(), VI_ERROR_PARAMETER2},
        {"write count", eeprom->WriteLookUpTable(0, 1000, nullptr, true).GetCode(), VI_ERROR_PARAMETER4},
        {"write values", eeprom->WriteLookUpTable(0, 1024, nullptr, true).GetCode(),
         MORVANE_ERROR_DATA_ARRAY},
        {"read count before values", eeprom->ReadLookUpTable(0, 1000, nullptr), VI_ERROR_PARAMETER4},
        {"read values", eeprom->ReadLookUpTable(0, 1024, nullptr), MORVANE_ERROR_DATA_ARRAY},
        {"no marker", eeprom->ReadLookUpTable(0, 1024, values.data()), MORVANE_ERROR_EEPROM2_DATA_INVALID},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, row.expected) << row.what;
    }
    EXPECT_TRUE(device.moduleEeproms[0].WriteCycles().empty());
    EXPECT_EQ(values[0], 7) << "nothing is copied without the marker";
}

TEST_F(EepromKx858Test, APreloadWithoutMarkerFailsAndClearsEveryLoadedFlag)
{
    for (int32_t index = 0; index < 4; ++index) {
        eeprom->GetTor866LookUp(index)->SetLoaded(true);
    }
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    for (int32_t index = 0; index < 4; ++index) {
        EXPECT_FALSE(eeprom->GetTor866LookUp(index)->GetLoaded()) << index;
    }
}

TEST_F(EepromKx858Test, WritesNeedTheSafetyKey)
{
    std::vector<int32_t> values = Ramp(1);
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(eeprom->WriteLookUpTable(1, 1024, values.data(), true).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_TRUE(device.moduleEeproms[0].WriteCycles().empty());
    EXPECT_NE(eeprom->GetTor866LookUp(1)->GetValues()[0], 1u) << "a refused write leaves the table";
    DDrIOInterface::Get()->ToggleSafetyLock();
}

// More ADCs than table slots used to overrun the eight slots.
class EepromKx858ManyAdcsTest : public EepromKx858Test
{
protected:
    EepromKx858ManyAdcsTest() : EepromKx858Test(Desc(1, 4, 4)) {}
};

TEST_F(EepromKx858ManyAdcsTest, OnlyTheFirstEightAdcsGetTables)
{
    ASSERT_EQ(desc->GetADCNbr(), 16);
    for (int32_t index = 0; index < 8; ++index) {
        EXPECT_NE(eeprom->GetTor866LookUp(index), nullptr) << index;
    }
    EXPECT_EQ(eeprom->GetTor866LookUp(8), nullptr);
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), MORVANE_ERROR_EEPROM2_DATA_INVALID);
}

class EepromKx858OtherKindTest : public EepromKx858Test
{
protected:
    EepromKx858OtherKindTest() : EepromKx858Test(Desc(0, 4, 1, true)) {}
};

TEST_F(EepromKx858OtherKindTest, AnotherKindKeepsDefaultTablesAndSupportsNoTransfer)
{
    ASSERT_TRUE(desc->GetLimit8Bits());
    EXPECT_EQ(Attribute("eeprom2Size"), -1);
    EXPECT_EQ(Attribute("eeprom2LookUpSize"), -1);
    ASSERT_NE(eeprom->GetTor866LookUp(3), nullptr);
    std::vector<int32_t> values(1024);
    EXPECT_EQ(eeprom->WriteLookUpTable(9, 1024, values.data(), true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(eeprom->ReadLookUpTable(0, 1024, values.data()), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(device.moduleEeproms[0].WriteCycles().empty());
}

} // namespace eeprom_kx858_test
