#include "DDrLogicDevEEPROM_SPI_GLT.h"

#include "DDrIOInterface.h"
#include "DDrLogicDevId.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SpiEepromTestDevice.h"
#include "TRcQW1066LookUpTable.h"
#include "TRcSerializedCal.h"
#include "TestListedAfterFailedMaking.h"
#include "TestSafetyKey.h"
#include "UTlAttrList.h"
#include "TRcDescTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eeprom_glt_test {

using Glt = DDrLogicDevEEPROM_SPI_GLT;

constexpr int32_t BoardId = 5;

std::unique_ptr<TRcDesc> GltDesc(uint32_t kind)
{
    RcImage image = RcDigitizerImage();
    image.Field(78, 8, 8, kind);
    return RcDecoded(image);
}

class EepromGltTest : public testing::TestWithParam<uint32_t>
{
protected:
    EepromGltTest() : EepromGltTest(GetParam()) {}
    explicit EepromGltTest(uint32_t kind, int32_t count = 2)
        : desc(GltDesc(kind)), attributes(1), control(device, BoardId, nullptr),
          eeprom(std::make_unique<Glt>(attributes, &control, *desc, count))
    {}

    int32_t Attribute(const char* name)
    {
        int32_t value = 0;
        if (attributes.GetAttrLong(BoardId, name, &value).GetCode() != VI_SUCCESS) {
            return -99;
        }
        return value;
    }
    uint32_t Word(uint32_t word) const { return device.ModuleWord(word); }
    size_t Cycles() const { return device.moduleEeproms[0].WriteCycles().size(); }

    TestSafetyKey key;
    std::unique_ptr<TRcDesc> desc;
    SpiEepromTestDevice device;
    UTlAttrList attributes;
    HW_Control control;
    std::unique_ptr<Glt> eeprom;
};

class EepromGltKindTest : public EepromGltTest
{
};

// -99: the attribute is not published.
TEST_P(EepromGltKindTest, PublishesTheSizesOfItsKind)
{
    const uint32_t kind = GetParam();
    ASSERT_EQ(desc->GetAdditionnalEeprom(), static_cast<int32_t>(kind));
    struct Expected
    {
        int32_t size, lookUp, boardId, polynom, delays, fir, gainOffset;
    };
    const Expected table[] = {
        {-1, -1, -1, -99, -99, -99, -99},     // 0
        {-1, -1, -1, -99, -99, -99, -99},     // 1
        {8192, 1024, 32, -99, -99, -99, -99}, // 2
        {8192, 1024, 32, -99, -99, -99, -99}, // 3
        {8192, -1, 32, 10, -99, -99, -99},    // 4
        {8192, -1, 32, 10, 4, 164, -99},      // 5
        {8192, -1, 32, -99, -99, -99, 8},     // 6
    };
    const Expected& row = table[kind];
    EXPECT_EQ(Attribute("eeprom2Size"), row.size);
    EXPECT_EQ(Attribute("eeprom2LookUpSize"), row.lookUp);
    EXPECT_EQ(Attribute("eeprom2BoardIdSize"), row.boardId);
    EXPECT_EQ(Attribute("eeprom2LookUpPolynomSize"), row.polynom);
    EXPECT_EQ(Attribute("eeprom2ADCDelaysSize"), row.delays);
    EXPECT_EQ(Attribute("eeprom2FIRFilterSize"), row.fir);
    EXPECT_EQ(Attribute("eeprom2ADCGainOffsetSize"), row.gainOffset);
    EXPECT_EQ(eeprom->GetTor866LookUp(0) != nullptr, kind == 2);
    EXPECT_EQ(eeprom->GetQW1066LookUp(1) != nullptr, kind == 4 || kind == 5);
    EXPECT_EQ(eeprom->GetQW1066LookUp(2), nullptr);
    EXPECT_EQ(eeprom->GetQW1066LookUp(-1), nullptr);
    EXPECT_EQ(eeprom->GetQW1066FIRFilter(), nullptr);
    eeprom.reset();
    EXPECT_EQ(Attribute("eeprom2Size"), -99);
}

// Polynomial writes used to recompute null tables and overwrite the
// calibration (kinds 2-3) or kind 5's delays (index 4).
TEST_P(EepromGltKindTest, PolynomialsAreWrittenOnlyWhereTheKindKeepsThem)
{
    const uint32_t kind = GetParam();
    const float coefficients[10] = {0.0f, 1.0f};
    const int32_t expected = kind == 4 || kind == 5 ? VI_SUCCESS : MORVANE_ERROR_NOT_SUPPORTED;
    EXPECT_EQ(eeprom->WriteLookUpPolynom(1, coefficients, 10).GetCode(), expected);
    const int32_t beyond = kind == 4 || kind == 5 ? VI_ERROR_PARAMETER2 : MORVANE_ERROR_NOT_SUPPORTED;
    EXPECT_EQ(eeprom->WriteLookUpPolynom(2, coefficients, 10).GetCode(), beyond) << "no table 2";
    EXPECT_EQ(eeprom->WriteLookUpPolynom(-1, coefficients, 10).GetCode(), beyond);
    EXPECT_EQ(Cycles(), expected == VI_SUCCESS ? 3u : 0u)
        << "the marker cleared, the coefficients, the marker";
}

INSTANTIATE_TEST_SUITE_P(Kinds, EepromGltKindTest, testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u));

class EepromGltKind5Test : public EepromGltTest
{
protected:
    EepromGltKind5Test() : EepromGltTest(5, 8) {}
};

// An EEPROM whose construction runs out of memory, whichever allocation
// fails, leaves none of its sizes in the list: a board's creation again
// after it would read them freed.
TEST_F(EepromGltKind5Test, AnEepromThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto make = [this](UTlAttrList& list) { return std::make_unique<Glt>(list, &control, *desc, 8); };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"eeprom2Size", BoardId},
                                                        {"eeprom2BoardIdSize", BoardId},
                                                        {"eeprom2LookUpSize", BoardId},
                                                        {"eeprom2LookUpPolynomSize", BoardId},
                                                        {"eeprom2ADCDelaysSize", BoardId},
                                                        {"eeprom2FIRFilterSize", BoardId}}),
              std::vector<std::string>{});
}

TEST_F(EepromGltKind5Test, APolynomialAboveThreeWouldReachTheDelays)
{
    const float coefficients[10] = {};
    EXPECT_EQ(eeprom->WriteLookUpPolynom(4, coefficients, 10).GetCode(), VI_ERROR_PARAMETER2);
    EXPECT_EQ(Cycles(), 0u);
    EXPECT_EQ(eeprom->WriteLookUpPolynom(3, coefficients, 10).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Word(42 + 33), Glt::PolynomMarker);
}

TEST_F(EepromGltKind5Test, PolynomialsRoundTripAndRecomputeTheirTable)
{
    const float coefficients[10] = {3.0f, 1.0f, 0.5f, -0.25f, 0, 0, 0, 0, 0, 1e-9f};
    TRcQW1066LookUpTable& table = *eeprom->GetQW1066LookUp(1);
    table.SetLoaded(true);
    ASSERT_EQ(eeprom->WriteLookUpPolynom(1, coefficients, 10).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(table.IsLoaded());
    TRcQW1066LookUpTable expected(1, desc->GetNbrOfDataBits());
    expected.Calculate(coefficients, 10);
    EXPECT_EQ(std::memcmp(table.GetValues(), expected.GetValues(), sizeof(int32_t) * 4096), 0);
    float back[10] = {};
    EXPECT_EQ(eeprom->ReadLookUpPolynom(1, back, 10).GetCode(), VI_SUCCESS);
    EXPECT_EQ(std::memcmp(back, coefficients, sizeof back), 0);
    float shorter[9] = {};
    EXPECT_EQ(eeprom->ReadLookUpPolynom(1, shorter, 9).GetCode(), VI_ERROR_PARAMETER4)
        << "ten are always read";
    EXPECT_EQ(eeprom->ReadLookUpPolynom(0, back, 10).GetCode(), MORVANE_ERROR_EEPROM2_DATA_INVALID);
}

// The coefficients are read one request after another. A read the module
// refused part way left zeros after the values that came, and they were
// copied into the caller's coefficients with the error. A refused read, at
// whichever request, leaves the caller's array as it was.
TEST_F(EepromGltKind5Test, APolynomialReadTheModuleRefusedLeavesTheCoefficients)
{
    const float coefficients[10] = {3.0f, 1.0f, 0.5f, -0.25f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 1e-9f};
    ASSERT_EQ(eeprom->WriteLookUpPolynom(1, coefficients, 10).GetCode(), VI_SUCCESS);
    const uint32_t before = device.lists;
    float back[10] = {};
    ASSERT_EQ(eeprom->ReadLookUpPolynom(1, back, 10).GetCode(), VI_SUCCESS);
    const int64_t requests = device.lists - before;
    ASSERT_GT(requests, 1);
    const std::array<float, 10> untouched{-7.0f, -7.0f, -7.0f, -7.0f, -7.0f,
                                          -7.0f, -7.0f, -7.0f, -7.0f, -7.0f};
    for (int64_t passed = 0; passed < requests; ++passed) {
        SCOPED_TRACE(passed);
        std::array<float, 10> values = untouched;
        device.failure = MORVANE_ERROR_IO_READ;
        device.listsBeforeFailure = passed;
        EXPECT_NE(eeprom->ReadLookUpPolynom(1, values.data(), 10).GetCode(), VI_SUCCESS);
        device.listsBeforeFailure = -1;
        EXPECT_EQ(values, untouched);
    }
}

// Delays and filters are read one value per request. A read the module
// refused part way left the values that came in the caller's array beside
// the error; at whichever request it is refused, the array stays as it was.
TEST_F(EepromGltKind5Test, ADelayOrFilterReadTheModuleRefusedLeavesTheValues)
{
    using Reader = int32_t (DDrLogicDevEEPROM_SPI_GLT::*)(int32_t, uint32_t, int32_t*);
    using Writer = int32_t (DDrLogicDevEEPROM_SPI_GLT::*)(int32_t, uint32_t, const int32_t*);
    struct Row
    {
        const char* name;
        Writer write;
        Reader read;
        int32_t index;
        uint32_t count;
    };
    const Row rows[] = {
        {"delays", &DDrLogicDevEEPROM_SPI_GLT::WriteADCDelays, &DDrLogicDevEEPROM_SPI_GLT::ReadADCDelays, 2,
         4},
        {"filter", &DDrLogicDevEEPROM_SPI_GLT::WriteFIRFilter, &DDrLogicDevEEPROM_SPI_GLT::ReadFIRFilter, 4,
         164},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int32_t> stored(row.count);
        for (uint32_t k = 0; k < row.count; ++k) {
            stored[k] = static_cast<int32_t>((k + 1) << 16);
        }
        ASSERT_EQ(((*eeprom).*row.write)(row.index, row.count, stored.data()), VI_SUCCESS);
        const uint32_t before = device.lists;
        std::vector<int32_t> back(row.count);
        ASSERT_EQ(((*eeprom).*row.read)(row.index, row.count, back.data()), VI_SUCCESS);
        ASSERT_EQ(back, stored);
        const int64_t requests = device.lists - before;
        ASSERT_GT(requests, 2);
        const std::vector<int32_t> untouched(row.count, -7);
        for (int64_t passed = 0; passed < requests; ++passed) {
            SCOPED_TRACE(passed);
            std::vector<int32_t> values = untouched;
            device.failure = MORVANE_ERROR_IO_READ;
            device.listsBeforeFailure = passed;
            EXPECT_NE(((*eeprom).*row.read)(row.index, row.count, values.data()), VI_SUCCESS);
            device.listsBeforeFailure = -1;
            EXPECT_EQ(values, untouched);
        }
    }
}

TEST_F(EepromGltKind5Test, DelaysAndFiltersKeepTheirSlots)
{
    std::vector<int32_t> delays{0x11112222, 0x33334444, 0x55556666, 0x77778888};
    EXPECT_EQ(eeprom->WriteADCDelays(3, 4, delays.data()), VI_ERROR_PARAMETER2);
    EXPECT_EQ(eeprom->WriteADCDelays(4, 3, delays.data()), VI_ERROR_PARAMETER4);
    EXPECT_EQ(eeprom->WriteADCDelays(4, 4, nullptr), MORVANE_ERROR_DATA_ARRAY);
    std::vector<int32_t> back(4);
    EXPECT_EQ(eeprom->ReadADCDelays(4, 4, back.data()), MORVANE_ERROR_NO_DATA);
    ASSERT_EQ(eeprom->WriteADCDelays(4, 4, delays.data()), VI_SUCCESS);
    EXPECT_EQ(Word(92), Glt::DelaysMarker);
    EXPECT_EQ(Word(93), 0x11113333u);
    EXPECT_EQ(eeprom->ReadADCDelays(4, 4, back.data()), VI_SUCCESS);
    EXPECT_EQ(back[1], 0x33330000);

    std::vector<int32_t> fir(164, 0x12345678);
    EXPECT_EQ(eeprom->ReadFIRFilter(2, 164, fir.data()), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    ASSERT_EQ(eeprom->WriteFIRFilter(3, 164, fir.data()), VI_SUCCESS);
    EXPECT_EQ(Word(95), Glt::FirOddMarker);
    EXPECT_EQ(eeprom->ReadFIRFilter(2, 164, fir.data()), MORVANE_ERROR_NO_DATA);
    std::vector<int32_t> firBack(164);
    EXPECT_EQ(eeprom->ReadFIRFilter(3, 164, firBack.data()), VI_SUCCESS);
    EXPECT_EQ(firBack[163], 0x12340000);
    EXPECT_EQ(eeprom->WriteFIRFilter(6, 164, fir.data()), VI_ERROR_PARAMETER2);
    EXPECT_EQ(eeprom->WriteFIRFilter(4, 163, fir.data()), VI_ERROR_PARAMETER4);
}

// A write that stops after some pages used to leave the marker over a
// mixture of old and new values (or over erased words, on a first write),
// which the next read took as good.
TEST_F(EepromGltKind5Test, AWriteThatStopsPartWayLeavesNoMarkedRecord)
{
    const std::vector<int32_t> first(164, 0x11110000);
    const std::vector<int32_t> second(164, 0x22220000);
    std::array<float, 10> firstPolynom{};
    std::array<float, 10> secondPolynom{};
    firstPolynom.fill(1.0f);
    secondPolynom.fill(2.0f);
    struct Row
    {
        const char* what;
        std::function<int32_t(bool)> write;
        std::function<int32_t(std::vector<int32_t>&)> read;
        bool rewrite;
        int64_t pages; // stored of the failing write
        int32_t absent;
    };
    const Row rows[] = {
        {"polynomial 0",
         [&](bool again) {
             return eeprom->WriteLookUpPolynom(0, (again ? secondPolynom : firstPolynom).data(), 10)
                 .GetCode();
         },
         [&](std::vector<int32_t>& back) {
             return eeprom->ReadLookUpPolynom(0, reinterpret_cast<float*>(back.data()), 10).GetCode();
         },
         true, 2, MORVANE_ERROR_EEPROM2_DATA_INVALID},
        {"delays 2, first written",
         [&](bool again) { return eeprom->WriteADCDelays(2, 4, (again ? second : first).data()); },
         [&](std::vector<int32_t>& back) { return eeprom->ReadADCDelays(2, 4, back.data()); }, false, 1,
         MORVANE_ERROR_NO_DATA},
        {"FIR filter 4",
         [&](bool again) { return eeprom->WriteFIRFilter(4, 164, (again ? second : first).data()); },
         [&](std::vector<int32_t>& back) { return eeprom->ReadFIRFilter(4, 164, back.data()); }, true, 3,
         MORVANE_ERROR_EEPROM2_DATA_INVALID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.rewrite) {
            ASSERT_EQ(row.write(false), VI_SUCCESS);
        }
        device.failure = MORVANE_ERROR_IO_WRITE;
        device.pagesBeforeFailure = static_cast<int64_t>(Cycles()) + row.pages;
        EXPECT_EQ(row.write(true), MORVANE_ERROR_IO_WRITE);
        device.pagesBeforeFailure = -1;
        std::vector<int32_t> back(164, 0);
        EXPECT_EQ(row.read(back), row.absent);
    }
}

TEST_F(EepromGltKind5Test, APreloadStopsRecomputingAtTheFirstMissingPolynomial)
{
    const float coefficients[10] = {5.0f};
    ASSERT_EQ(eeprom->WriteLookUpPolynom(1, coefficients, 10).GetCode(), VI_SUCCESS);
    TRcQW1066LookUpTable& second = *eeprom->GetQW1066LookUp(1);
    const int32_t before = second.GetValues()[0];
    const_cast<int32_t*>(second.GetValues())[0] = before + 1;
    for (int32_t index = 0; index < 8; ++index) {
        eeprom->GetQW1066LookUp(index)->SetLoaded(true);
    }
    EXPECT_EQ(eeprom->PreloadLookUpTables().GetCode(), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    EXPECT_EQ(second.GetValues()[0], before + 1) << "not recomputed after polynomial 0 failed";
    for (int32_t index = 0; index < 8; ++index) {
        EXPECT_FALSE(eeprom->GetQW1066LookUp(index)->IsLoaded()) << index;
    }
}

class EepromGltKind3Test : public EepromGltTest
{
protected:
    EepromGltKind3Test() : EepromGltTest(3) {}

    static std::vector<int32_t> Text(const std::string& text, size_t words = 64)
    {
        std::vector<int32_t> buffer(words, 0);
        std::memcpy(buffer.data(), text.data(), std::min(text.size(), 4 * words));
        return buffer;
    }
    std::string ReadId(uint32_t count = 64)
    {
        std::vector<int32_t> buffer(64, 0x23232323);
        EXPECT_EQ(eeprom->ReadBoardId(buffer.data(), count).GetCode(), VI_SUCCESS);
        return std::string(reinterpret_cast<const char*>(buffer.data()));
    }
};

TEST_F(EepromGltKind3Test, TheBoardIdentityKeepsSevenFields)
{
    struct Row
    {
        const char* what;
        std::string text;
        std::string back;
    };
    const Row rows[] = {
        {"three lines", std::string("A\r\nB\nC"), "A\nB\nC\n\n\n\n\n"},
        {"a long first line", std::string("0123456789ABCDEFGHIJ"), "0123456789ABCDEF\nHIJ\n\n\n\n\n\n"},
        {"a lone CR", std::string("x\ry\n\nz"), "x\ny\n\nz\n\n\n\n"},
        {"more than seven", std::string("1\n2\n3\n4\n5\n6\n7\n8"), "1\n2\n3\n4\n5\n6\n7\n"},
        {"field 7 of 20", std::string("\n\n\n\n\n\nABCDEFGHIJKLMNOPQRSTUVWXYZ"),
         "\n\n\n\n\n\nABCDEFGHIJKLMNOPQRST\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<int32_t> text = Text(row.text);
        ASSERT_EQ(eeprom->WriteBoardId(text.data(), 64).GetCode(), VI_SUCCESS);
        EXPECT_EQ(Word(0), Glt::BoardIdMarker);
        EXPECT_EQ(Word(31), 0xFFFFFFFFu);
        EXPECT_EQ(ReadId(), row.back);
    }
    const std::vector<int32_t> longLine = Text("0123456789ABCDEFGHIJ");
    ASSERT_EQ(eeprom->WriteBoardId(longLine.data(), 64).GetCode(), VI_SUCCESS);
    EXPECT_EQ(ReadId(2), "0123456") << "count 2 prints 7 characters and the terminator";
}

// A caller's text of 2^30 words or more ends at its NUL, as any other does:
// the identity is written and printed back whole.
TEST_F(EepromGltKind3Test, ATextOfAQuarterOfTheAddressSpaceOrMoreKeepsItsIdentity)
{
    for (const uint32_t count : {0x40000000u, 0x40000001u, 0x7FFFFFFFu}) {
        const std::vector<int32_t> text = Text("A\r\nBCDEF\nG");
        ASSERT_EQ(eeprom->WriteBoardId(text.data(), count).GetCode(), VI_SUCCESS) << count;
        EXPECT_EQ(ReadId(64), "A\nBCDEF\nG\n\n\n\n\n") << count;
        std::vector<int32_t> back(64, 0x23232323);
        EXPECT_EQ(eeprom->ReadBoardId(back.data(), count).GetCode(), VI_SUCCESS) << count;
        const char* const printed = reinterpret_cast<const char*>(back.data());
        EXPECT_EQ(std::string(printed, strnlen(printed, 4 * back.size())), "A\nBCDEF\nG\n\n\n\n\n") << count;
    }
}

TEST_F(EepromGltKind3Test, IdentityCharactersSitLowByteFirst)
{
    const std::vector<int32_t> text = Text("ABCD");
    ASSERT_EQ(eeprom->WriteBoardId(text.data(), 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Word(1), 0x44434241u);
    EXPECT_EQ(eeprom->WriteBoardId(nullptr, 1).GetCode(), VI_ERROR_PARAMETER1);
    EXPECT_EQ(eeprom->ReadBoardId(nullptr, 1).GetCode(), VI_ERROR_PARAMETER1);
}

TEST_F(EepromGltKind3Test, AMissingIdentityLeavesTheText)
{
    std::vector<int32_t> buffer(4, 0x23232323);
    EXPECT_EQ(eeprom->ReadBoardId(buffer.data(), 4).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(buffer[0], 0x23232323);
}

// The record is read one request after another into a zeroed buffer. A read
// the module refused part way printed the fields that came and empty ones
// for the rest over the caller's text with the error. A refused read, at
// whichever request, leaves the caller's text as it was.
TEST_F(EepromGltKind3Test, AnIdentityReadTheModuleRefusedLeavesTheText)
{
    const std::vector<int32_t> text = Text("one\ntwo\nthree\nfour\nfive\nsix\nseven");
    ASSERT_EQ(eeprom->WriteBoardId(text.data(), 64).GetCode(), VI_SUCCESS);
    const uint32_t before = device.lists;
    EXPECT_EQ(ReadId(), "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
    const int64_t requests = device.lists - before;
    ASSERT_GT(requests, 1);
    for (int64_t passed = 0; passed < requests; ++passed) {
        SCOPED_TRACE(passed);
        std::vector<int32_t> back(64, 0x23232323);
        device.failure = MORVANE_ERROR_IO_READ;
        device.listsBeforeFailure = passed;
        EXPECT_NE(eeprom->ReadBoardId(back.data(), 64).GetCode(), VI_SUCCESS);
        device.listsBeforeFailure = -1;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), 4 * back.size()),
                  std::string(4 * back.size(), '#'));
    }
}

TEST_F(EepromGltKind3Test, TheCalibrationRoundTripsBehindItsMarker)
{
    TRcSerializedCal calibration(2, TRcSerializedCal::Version1);
    EXPECT_EQ(eeprom->ReadCaliber(&calibration), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    const TRcSerializedCal::BoardCalInfo board{};
    ASSERT_EQ(calibration.SetBoardCal(&board), VI_SUCCESS);
    TRcSerializedCal::DigChannelCalInfo info{1, 2, 3, 4};
    ASSERT_EQ(calibration.SetDigChannelCal(1, &info), VI_SUCCESS);
    ASSERT_EQ(eeprom->WriteCaliber(&calibration), VI_SUCCESS) << calibration.GetWordCount();
    EXPECT_EQ(Word(32), 0xE0000001u) << Cycles();
    TRcSerializedCal back(2, TRcSerializedCal::Version1);
    ASSERT_EQ(eeprom->ReadCaliber(&back), VI_SUCCESS);
    TRcSerializedCal::DigChannelCalInfo backInfo{};
    ASSERT_EQ(back.GetDigChannelCal(1, &backInfo), VI_SUCCESS);
    EXPECT_EQ(backInfo.offset1GHz, 4);
    EXPECT_EQ(eeprom->ReadCaliber(nullptr), VI_ERROR_PARAMETER1);
    EXPECT_EQ(eeprom->WriteCaliber(nullptr), MORVANE_ERROR_DATA_ARRAY);
}

// An identity or calibration rewrite that stopped after its first page used
// to leave the marker (the calibration's tag) over a mixture of the old and
// the new record, which the next read took as good. Whatever page it stops
// at, a read gives one whole record, the old or the new, or none.
TEST_F(EepromGltKind3Test, ARewriteThatStopsPartWayLeavesAWholeRecordOrNone)
{
    const std::string oldText = "old-1\nold-2\nold-3\nold-4\nold-5\nold-6\nold-7\n";
    const std::string newText = "new-1\nnew-2\nnew-3\nnew-4\nnew-5\nnew-6\nnew-7\n";
    const std::vector<int32_t> oldId = Text(oldText);
    const std::vector<int32_t> newId = Text(newText);
    const auto calibration = [](int32_t value) {
        TRcSerializedCal serialized(8, TRcSerializedCal::Version1);
        const TRcSerializedCal::BoardCalInfo board{};
        serialized.SetBoardCal(&board);
        for (int32_t channel = 0; channel < 8; ++channel) {
            const TRcSerializedCal::DigChannelCalInfo info{value, value, value, value};
            serialized.SetDigChannelCal(channel, &info);
        }
        return serialized;
    };
    const TRcSerializedCal oldCal = calibration(100);
    const TRcSerializedCal newCal = calibration(200);
    for (int64_t pages = 0; pages < 6; ++pages) {
        SCOPED_TRACE(pages);
        ASSERT_EQ(eeprom->WriteBoardId(oldId.data(), 64).GetCode(), VI_SUCCESS);
        ASSERT_EQ(eeprom->WriteCaliber(&oldCal), VI_SUCCESS);
        device.failure = MORVANE_ERROR_IO_WRITE;
        device.pagesBeforeFailure = static_cast<int64_t>(Cycles()) + pages;
        eeprom->WriteBoardId(newId.data(), 64);
        device.pagesBeforeFailure = static_cast<int64_t>(Cycles()) + pages;
        eeprom->WriteCaliber(&newCal);
        device.pagesBeforeFailure = -1;

        std::vector<int32_t> text(64, 0);
        const int32_t id = eeprom->ReadBoardId(text.data(), 64).GetCode();
        const std::string back(reinterpret_cast<const char*>(text.data()));
        EXPECT_TRUE(id == MORVANE_ERROR_NO_DATA || (id == VI_SUCCESS && (back == oldText || back == newText)))
            << id << "\n"
            << back;
        TRcSerializedCal read(8, TRcSerializedCal::Version1);
        const int32_t cal = eeprom->ReadCaliber(&read);
        EXPECT_TRUE(cal == VI_SUCCESS || cal == MORVANE_ERROR_EEPROM2_DATA_INVALID) << cal;
        if (cal == VI_SUCCESS) {
            TRcSerializedCal::DigChannelCalInfo first{};
            TRcSerializedCal::DigChannelCalInfo last{};
            EXPECT_EQ(read.GetDigChannelCal(0, &first), VI_SUCCESS);
            EXPECT_EQ(read.GetDigChannelCal(7, &last), VI_SUCCESS);
            EXPECT_EQ(first.offset1GHz, last.offset1GHz) << "channels of one calibration";
        }
    }
}

TEST_F(EepromGltKind3Test, LogicDeviceRequestsGoByContent)
{
    std::vector<int32_t> data(64, 0);
    const auto id = [](int32_t content, int32_t index) {
        DDrLogicDevId device;
        device.m_content = content;
        device.m_index = index;
        return device;
    };
    struct Row
    {
        const char* what;
        int32_t status;
        int32_t expected;
    };
    const Row rows[] = {
        {"gain offset address", eeprom->LogicDeviceIO(id(7, 0), 1, 8, data.data(), 0, 0, false).GetCode(),
         VI_ERROR_PARAMETER3},
        {"gain offset direction", eeprom->LogicDeviceIO(id(7, 0), 0, 8, data.data(), 2, 0, false).GetCode(),
         VI_ERROR_PARAMETER6},
        {"gain offset modifier", eeprom->LogicDeviceIO(id(7, 0), 0, 8, data.data(), 0, 1, false).GetCode(),
         VI_ERROR_PARAMETER7},
        {"gain offset on kind 3", eeprom->LogicDeviceIO(id(7, 0), 0, 8, data.data(), 0, 0, false).GetCode(),
         MORVANE_ERROR_NOT_SUPPORTED},
        {"look-up", eeprom->LogicDeviceIO(id(0, 0), 0, 1024, data.data(), 0, 0, false).GetCode(),
         MORVANE_ERROR_NOT_SUPPORTED},
        {"board id index", eeprom->LogicDeviceIO(id(6, 1), 0, 8, data.data(), 0, 0, false).GetCode(),
         MORVANE_ERROR_NOT_SUPPORTED},
        {"polynomial", eeprom->LogicDeviceIO(id(1, 0), 0, 10, data.data(), 1, 0, false).GetCode(),
         VI_SUCCESS},
        {"raw write", eeprom->LogicDeviceIO(id(-1, 0), 100, 2, data.data(), 1, 0, false).GetCode(),
         VI_SUCCESS},
        {"raw read", eeprom->LogicDeviceIO(id(-1, 0), 8192, 1, data.data(), 0, 0, false).GetCode(),
         VI_ERROR_PARAMETER3},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, row.expected) << row.what;
    }
    EXPECT_EQ(Cycles(), 1u) << "only the raw write";
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(eeprom->LogicDeviceIO(id(1, 0), 0, 10, data.data(), 1, 0, false).GetCode(),
              MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(eeprom->LogicDeviceIO(id(-1, 0), 0, 1, data.data(), 0, 0, false).GetCode(), VI_SUCCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
}

class EepromGltKind6Test : public EepromGltTest
{
protected:
    EepromGltKind6Test() : EepromGltTest(6) {}
};

TEST_F(EepromGltKind6Test, GainsAndOffsetsNeedTheModulesWindow)
{
    std::vector<int32_t> values(8, -1);
    EXPECT_EQ(eeprom->ReadADCGainOffset(7, values.data()).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(eeprom->ReadADCGainOffset(8, nullptr).GetCode(), VI_ERROR_PARAMETER5);
    EXPECT_EQ(eeprom->ReadADCGainOffset(8, values.data()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(values[0], 0) << "the values are filled whatever the status";
    EXPECT_EQ(eeprom->WriteADCGainOffset(8, values.data()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(eeprom->WriteADCGainOffset(8, values.data()).GetCode(), MORVANE_ERROR_NO_ACCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
}

} // namespace eeprom_glt_test
