#include "DDrDescManager.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "TRcDescGLT9006.h"
#include "TRcFamilySb2.h"
#include "TestRoundingMode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glt9006_desc_test {

using Image = std::array<int32_t, 128>;

// Laid out by TRcDescGLT9006Golden.py with struct and zlib.crc32.
constexpr uint32_t GoldenWords[128] = {
    0x00004D56, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x35363352, 0x36364530, 0x00000038, 0x00000000, 0x00001092, 0x00060001, 0x00070123,
    0x10011000, 0x10031002, 0x10051004, 0x10071006, 0x10091008, 0x100B100A, 0x100D100C, 0x100F100E,
    0x00000003, 0x000000FE, 0x00200001, 0x00000000, 0x30000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x80000000, 0x80000081, 0x04020C00, 0x08012404, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00001104,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x32314241, 0x00004443, 0x00550000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0xAEE74C9D,
};

Image GoldenImage()
{
    Image image{};
    for (size_t word = 0; word < image.size(); ++word) {
        image[word] = static_cast<int32_t>(GoldenWords[word]);
    }
    return image;
}

Image ImageOf(const DDrDesc& desc)
{
    Image image{};
    desc.CodeIntoRaw(image.data());
    return image;
}

std::unique_ptr<TRcDescGLT9006> Built(uint32_t modelId)
{
    const DDrModel model = DDrModelList::GetModel(modelId);
    auto desc = std::make_unique<TRcDescGLT9006>(model.iface, model.devType);
    desc->BuildConfiguration("C06", 4, 0, model, nullptr, nullptr);
    return desc;
}

std::unique_ptr<TRcDescGLT9006> Decoded(const Image& image)
{
    auto desc = std::make_unique<TRcDescGLT9006>(MvIface{}, MvDevTypeDigitizer);
    desc->DecodeFromRaw(image.data());
    return desc;
}

class TRcDescGLT9006Test : public testing::Test
{
protected:
    void SetUp() override { TRcFamilySb2::Register(); }
};

// Every field of the map at its word and bits: the image the script laid
// out decodes to its values, and codes back to the same bytes and CRC.
TEST_F(TRcDescGLT9006Test, TheScriptsImageDecodesFieldByFieldAndCodesBackByteForByte)
{
    const Image image = GoldenImage();
    const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
    auto* desc = dynamic_cast<TRcDescGLT9006*>(decoded.get());
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->IsCrcOk());
    EXPECT_EQ(desc->GetVendorID(), 0x4D56);
    EXPECT_EQ(desc->GetIdentifier(), "R3650E668");
    EXPECT_EQ(desc->GetSerialEnd(), 4242);
    EXPECT_EQ(desc->GetVersionCPLD(), 0x0123);
    EXPECT_EQ(desc->GetVersionCommonEEPROM(), 6);
    EXPECT_EQ(desc->GetSerialBegin(), "AB12CD");
    EXPECT_EQ(static_cast<uint32_t>(desc->GetModelId()), 85u);
    EXPECT_EQ(desc->GetSupportedSinceDriverVer_Minor(), 17);
    EXPECT_EQ(desc->GetVersionTRcEeprom(), 3);
    EXPECT_EQ(desc->GetNbrOfDigChannels(), -2);
    EXPECT_EQ(desc->GetNbrOfDataBits(), 12);
    EXPECT_EQ(desc->GetNbrOfADCsPerChannel(), 2);
    EXPECT_EQ(desc->GetNbrPhysicalADCs(), 4);
    EXPECT_EQ(desc->GetIntCkMaxFreq(), 4e9);
    EXPECT_EQ(desc->GetIntCkMinFreq(), 100.0);
    for (const uint32_t option : {0u, 21u, 92u, 93u, 255u}) {
        EXPECT_TRUE(desc->IsOptionPresent(MvModelOption{option, "", 0})) << option;
    }
    EXPECT_FALSE(desc->IsOptionPresent(MvModelOption{22, "", 0}));
    EXPECT_TRUE(desc->IsOptionPresent(MvModelOption{256, "", 0}));
    EXPECT_TRUE(desc->IsOptionPresent(MvModelOption{1000, "", 0}));
    for (int32_t mode = 0; mode < 40; ++mode) {
        const bool set = mode == 0 || mode == 7 || mode >= 31;
        EXPECT_EQ(desc->GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(mode)), set) << mode;
    }
    EXPECT_FALSE(desc->GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(-1)));
    // The reserved zone counts from its last stored entry; past its end the
    // last entry again.
    EXPECT_EQ(desc->GetZoneEntry(0), 0x100F);
    EXPECT_EQ(desc->GetZoneEntry(15), 0x1000);
    EXPECT_EQ(desc->GetZoneEntry(16), 0x1000);
    EXPECT_EQ(ImageOf(*desc), image);
}

TEST_F(TRcDescGLT9006Test, AWrongCrcShowsOnlyInTheCrcCheck)
{
    Image image = GoldenImage();
    image[127] ^= 1;
    const auto desc = Decoded(image);
    EXPECT_FALSE(desc->IsCrcOk());
    EXPECT_EQ(desc->GetVersionTRcEeprom(), 3);
}

// The family words 32 to 44 the three models are built with.
TEST_F(TRcDescGLT9006Test, TheThreeModelsAreBuiltWithTheirChannelsAndConverters)
{
    struct Row
    {
        uint32_t model;
        uint32_t word33;
        uint32_t word42;
        uint32_t word43;
        int32_t maxCombination;
    };
    const Row rows[] = {
        {84, 0x00, 0x0, 0x00000000, 4},
        {85, 0x04, 0x1, 0x01010C00, 4},
        {86, 0x02, 0x1, 0x02020C00, 1},
    };
    for (const Row& row : rows) {
        const auto desc = Built(row.model);
        const Image image = ImageOf(*desc);
        EXPECT_EQ(static_cast<uint32_t>(image[32]), 0u) << row.model;
        EXPECT_EQ(static_cast<uint32_t>(image[33]), row.word33) << row.model;
        EXPECT_EQ(static_cast<uint32_t>(image[42]), row.word42) << row.model;
        EXPECT_EQ(static_cast<uint32_t>(image[43]), row.word43) << row.model;
        EXPECT_EQ(static_cast<uint32_t>(image[44]), 0x08012404u) << row.model;
        EXPECT_EQ(static_cast<uint32_t>(image[87]) & 0xFFFFFF, 0x001104u) << row.model;
        EXPECT_EQ(desc->GetMaxChannelCombination(), row.maxCombination) << row.model;
        EXPECT_EQ(desc->GetBoardType(), 3);
        std::string version;
        desc->GetEepromVersion(version);
        EXPECT_EQ(version, "C06-D00") << row.model;
        const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
        ASSERT_NE(dynamic_cast<TRcDescGLT9006*>(decoded.get()), nullptr) << row.model;
        EXPECT_TRUE(decoded->IsCrcOk());
        EXPECT_TRUE(desc->IsSameVersion(*decoded));
        EXPECT_EQ(ImageOf(*decoded), image);
    }
}

TEST_F(TRcDescGLT9006Test, AnAllZeroImage)
{
    const auto desc = Decoded(Image{});
    EXPECT_EQ(desc->GetNbrOfDigChannels(), 0);
    EXPECT_FALSE(desc->GetAvailableMode(TRcDescBoardA::AcqDigitizer));
    EXPECT_EQ(desc->GetIntCkMaxFreq(), 0.0);
    EXPECT_EQ(desc->GetIntCkMinFreq(), 0.0);
    EXPECT_EQ(desc->GetNbrPhysicalADCs(), 1);
    std::string text;
    desc->GetEepromInfos(text);
    EXPECT_EQ(text.find("Options: "), std::string::npos);
    std::string version = "x";
    desc->GetEepromVersion(version);
    EXPECT_EQ(version, "xC00-D00");
}

TEST_F(TRcDescGLT9006Test, PhysicalConvertersCountFromFamilyVersionTwo)
{
    Image image = ImageOf(*Built(86));
    for (const auto& [version, adcs] : {std::pair{0, 1}, {1, 1}, {2, 2}, {5, 2}}) {
        image[32] = version;
        EXPECT_EQ(Decoded(image)->GetNbrPhysicalADCs(), adcs) << version;
    }
}

TEST_F(TRcDescGLT9006Test, InformationTextNamesOptionsUpToIndex92)
{
    std::string text = "> ";
    Decoded(GoldenImage())->GetEepromInfos(text);
    const std::string expected =
        std::string("> FeType  0x11 NbrChannels  -2   DgType 0x0a     DxType 0x02  DxFactor 0x08\n"
                    "NbrBits 12   NbrADCsPerCh  2   NbrSamplesPerCh 4096\n"
                    "Eeprom 'D03'\n"
                    "Options: ") +
        DDrModelList::GetOptionString(0) + ", " + DDrModelList::GetOptionString(21) + ", " +
        DDrModelList::GetOptionString(92);
    EXPECT_EQ(text, expected);
}

// The family's fixed answers, one row an operation.
TEST_F(TRcDescGLT9006Test, FixedAnswers)
{
    const auto desc = Built(85);
    const TRcDescBoardA& board = *desc;
    const TRcDescTrigA& trig = *desc;
    const TRcDescChanA& chan = *desc;
    const TRcDescSupportA& support = *desc;
    const TRcDescTbExtA& ext = *desc;
    const TRcDescTbFineA& fine = *desc;
    const std::pair<const char*, double> answers[] = {
        {"GetAdditionnalEeprom", board.GetAdditionnalEeprom()},
        {"GetHasAdditionnalEeprom", board.GetHasAdditionnalEeprom()},
        {"GetDemuxType", board.GetDemuxType()},
        {"GetExtTrigName", board.GetExtTrigName()},
        {"GetNbrOfMezzanines", board.GetNbrOfMezzanines()},
        {"GetNbrOfGenChannels", board.GetNbrOfGenChannels()},
        {"GetChanCombination", board.GetChanCombination()},
        {"GetAvgrVariant", board.GetAvgrVariant()},
        {"GetDefaultFrontendType", board.GetDefaultFrontendType()},
        {"GetTriggerType", board.GetTriggerType()},
        {"GetDigitizerType", board.GetDigitizerType()},
        {"GetMezzIOType", board.GetMezzIOType()},
        {"GetDigMuxFactor", board.GetDigMuxFactor()},
        {"GetSupportType", board.GetSupportType()},
        {"GetTimebaseType", board.GetTimebaseType()},
        {"GetCalibratorType", board.GetCalibratorType()},
        {"GetIsNotRevA", board.GetIsNotRevA()},
        {"GetAutoSyncBus", board.GetAutoSyncBus()},
        {"GetExternalVCO", board.GetExternalVCO()},
        {"GetExternalTDC", board.GetExternalTDC()},
        {"GetTdcNbrAdcCodes", board.GetTdcNbrAdcCodes()},
        {"GetCanFeedFPGA", board.GetCanFeedFPGA()},
        {"GetHasLUV361", board.GetHasLUV361()},
        {"GetHasStartOnTrig", board.GetHasStartOnTrig()},
        {"GetHasProcUnit", board.GetHasProcUnit()},
        {"GetHasPU3", board.GetHasPU3()},
        {"GetLimit8Bits", board.GetLimit8Bits()},
        {"GetFCounterType", board.GetFCounterType()},
        {"GetFPGALinks", board.GetFPGALinks()},
        {"GetNbrOfDigitizers", board.GetNbrOfDigitizers()},
        {"GetMaxPostTrigSamples", board.GetMaxPostTrigSamples()},
        {"GetMaxSARBanks", board.GetMaxSARBanks()},
        {"GetMaxSegments", board.GetMaxSegments(true)},
        {"GetDefaultNbrSamplesForCal", board.GetDefaultNbrSamplesForCal()},
        {"GetNbrPath", board.GetNbrPath()},
        {"GetNoSAR", board.GetNoSAR()},
        {"GetTemperatureConf", board.GetTemperatureConf()},
        {"GetAnalyzerMemorySamplesPerChannel",
         static_cast<double>(board.GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqDigitizer))},
        {"GetNbrExternalTriggers", trig.GetNbrExternalTriggers()},
        {"GetTrigCouplingInternal", trig.GetTrigCouplingInternal()},
        {"GetTrigCouplingExternal", trig.GetTrigCouplingExternal()},
        {"GetTrigSlopeInternal", trig.GetTrigSlopeInternal()},
        {"GetTrigSlopeExternal", trig.GetTrigSlopeExternal()},
        {"GetTrigClasses", trig.GetTrigClasses()},
        {"GetTrigInternalRange", trig.GetTrigInternalRange()},
        {"GetTrigExternalRange", trig.GetTrigExternalRange()},
        {"GetTrigHoldOffTypes", trig.GetTrigHoldOffTypes()},
        {"GetStepsReduction", fine.GetStepsReduction()},
        {"GetLowFreqInterleave", fine.GetLowFreqInterleave()},
        {"GetUseFEAutoDetect", chan.GetUseFEAutoDetect()},
        {"GetHasCalSignalInFe", chan.GetHasCalSignalInFe()},
        {"GetCustomBW", chan.GetCustomBW()},
        {"GetCoupling", chan.GetCoupling()},
        {"GetDualInput", chan.GetDualInput()},
        {"GetDualChannelFE", chan.GetDualChannelFE()},
        {"GetReducedTo", chan.GetReducedTo()},
        {"GetSingle1_75VFSatAC50", chan.GetSingle1_75VFSatAC50()},
        {"GetTrigChannelDelay", chan.GetTrigChannelDelay(-1)},
        {"GetExtCoupling", chan.GetExtCoupling()},
        {"GetKobRegistersPresent", support.GetKobRegistersPresent()},
        {"GetPxiRegisterPresent", support.GetPxiRegisterPresent()},
        {"GetHasRocketIO", support.GetHasRocketIO()},
        {"GetHasTrigVeto", support.GetHasTrigVeto()},
        {"GetHasFrqDet", support.GetHasFrqDet()},
        {"GetHasFPGA1M", support.GetHasFPGA1M()},
        {"GetHasVXIclk", support.GetHasVXIclk()},
        {"GetNbrLogDevs(0)", support.GetNbrLogDevs(0)},
        {"GetNbrLogDevs(1)", support.GetNbrLogDevs(1)},
        {"GetLogDevType0", support.GetLogDevType0()},
        {"GetLogDevRegs0", support.GetLogDevRegs0()},
        {"GetLogDevType3", support.GetLogDevType3()},
        {"GetLogDevRegs3", support.GetLogDevRegs3()},
        {"GetLogDevProg(0)", support.GetLogDevProg(0)},
        {"GetLogDevProg(2)", support.GetLogDevProg(2)},
        {"GetControlIOs", support.GetControlIOs()},
        {"GetFpgaMemory", support.GetFpgaMemory()},
        {"GetLinkSpeed25", support.GetLinkSpeed25()},
        {"GetExtCkRatio", ext.GetExtCkRatio()},
        {"GetExtCkViaVCO", ext.GetExtCkViaVCO()},
        {"GetExtCkLevelRange", ext.GetExtCkLevelRange()},
        {"GetExtCkMaxFreq", ext.GetExtCkMaxFreq()},
        {"GetExtCkMinFreq", ext.GetExtCkMinFreq()},
        {"GetExtCkInitFreq", ext.GetExtCkInitFreq()},
    };
    const double expected[] = {5,  1,  2,  2,     2, 0, 17,  0, 17, 0,    10,  0,     8,   2,   13, 6, 0,
                               0,  1,  1,  16384, 0, 0, 0,   0, 0,  0,    0,   0,     2,   0.0, 1,  1, 8000,
                               11, 1,  3,  0,     0, 0, 8,   3, 3,  1,    120, 10000, 0,   4,   0,  1, 1,
                               0,  24, 0,  0,     0, 0, 0,   8, 0,  0,    0,   0,     0,   0,   0,  1, 0,
                               13, 3,  -1, -1,    1, 0, 518, 0, 0,  0.25, 1,   1,     2e9, 1e7, 2e9};
    ASSERT_EQ(std::size(answers), std::size(expected));
    for (size_t row = 0; row < std::size(answers); ++row) {
        EXPECT_EQ(answers[row].second, expected[row]) << answers[row].first;
    }
    // What the flags and modes allow.
    TRcDescBoardA::AcqMode mode{};
    TRcDescBoardA::AcqModeFlag flag{};
    board.GetInitMode(&mode, &flag);
    EXPECT_EQ(mode, TRcDescBoardA::AcqDigitizer);
    EXPECT_EQ(flag, TRcDescBoardA::FlagNormal);
    EXPECT_TRUE(board.GetAvailableModeFlag(TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagNormal));
    EXPECT_FALSE(board.GetAvailableModeFlag(TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagSAR));
    EXPECT_FALSE(board.GetAvailableModeFlag(TRcDescBoardA::AcqAverager, TRcDescBoardA::FlagNormal));
    EXPECT_TRUE(board.GetReadModeSupported(TRcDescBoardA::AcqAverager, ReadModeStdW));
    EXPECT_FALSE(board.GetReadModeSupported(TRcDescBoardA::AcqDigitizer, ReadModeSeqW));
    EXPECT_TRUE(board.GetReadTypeSupported(TRcDescBoardA::AcqDigitizer, ReadModeStdW, ReadInt16));
    EXPECT_TRUE(board.GetReadTypeSupported(TRcDescBoardA::AcqDigitizer, ReadModeStdW, ReadReal64));
    EXPECT_FALSE(board.GetReadTypeSupported(TRcDescBoardA::AcqDigitizer, ReadModeStdW, ReadInt8));
    EXPECT_FALSE(board.GetReadTypeSupported(TRcDescBoardA::AcqDigitizer, ReadModeStdW, ReadInt32));
    EXPECT_FALSE(board.GetReadTypeSupported(TRcDescBoardA::AcqDigitizer, ReadModeSeqW, ReadReal64));
    EXPECT_FALSE(board.GetReadTypeSupported(TRcDescBoardA::AcqAverager, ReadModeStdW, ReadInt16));
    // The memory depth is fixed, whatever is asked or set.
    desc->SetMemDepthPerChanInSamples(100, 3);
    desc->RestoreOriginalMemDepth();
    EXPECT_EQ(
        board.GetMemDepthPerChanInSamples(TRcDescBoardA::AcqAverager, TRcDescBoardA::FlagSAR, true, false),
        4096u);
    TRcDescChanA::FullScaleMap scales{{1, 0.5}};
    chan.GetFullScales50(scales);
    chan.GetFullScales1M(scales);
    chan.GetFullScalesExtTrig(scales);
    EXPECT_EQ(scales.size(), 1u);
    TRcDescChanA::BandwidthLimits limits{7};
    chan.GetBandwidthLimits(limits);
    EXPECT_EQ(limits, (TRcDescChanA::BandwidthLimits{7}));
    std::vector<MvCkState> states{MvCkInternal};
    ext.GetCkStates(states);
    EXPECT_EQ(states, (std::vector<MvCkState>{MvCkInternal, MvCkExtContinuous}));
}

// One clock entry a combine factor, its 2 GHz clock halved twice for each
// converter, the alternate list a copy of it and the external-clock list
// its ratio-one image; a factor past the lists takes the last one.
TEST_F(TRcDescGLT9006Test, ClockListsOfEachCombineFactor)
{
    const auto desc = Built(86);
    const double rates[] = {5e8, 1e9, 2e9};
    const int32_t interleaves[] = {1, 2, 4};
    for (int32_t factor = 0; factor < 3; ++factor) {
        for (const bool alternate : {false, true}) {
            const std::vector<TRcFreqScale>& list = desc->GetIntCkScale(factor, alternate);
            ASSERT_EQ(list.size(), 1u);
            const TRcFreqScale& row = list[0];
            EXPECT_EQ(row.minFreq, rates[factor]);
            EXPECT_EQ(row.maxFreq, rates[factor]);
            EXPECT_EQ(row.pllFreq, 2e9);
            EXPECT_EQ(row.stepFreq, rates[factor]);
            EXPECT_EQ(std::vector<int32_t>({row.adcClockMode, row.vcoDivider, row.sparserBin, row.sparserFive,
                                            row.sparserDec, row.interleave, row.reserved1, row.reserved2}),
                      std::vector<int32_t>({1, 2, 0, 0, 0, interleaves[factor], factor, 2}));
        }
        const std::vector<TRcExtCkScale>& ext = desc->GetExtCkScale(factor);
        ASSERT_EQ(ext.size(), 1u);
        EXPECT_EQ(ext[0].ratio, 1.0);
        EXPECT_EQ(
            std::vector<int32_t>({ext[0].reserved1, ext[0].reserved2, ext[0].binExponent, ext[0].fiveExponent,
                                  ext[0].decExponent, ext[0].reserved3, ext[0].reserved4, ext[0].state}),
            std::vector<int32_t>({1, 2, 0, 0, 0, interleaves[factor], factor + 2, 2}));
        EXPECT_TRUE(ext[0].usable);
    }
    EXPECT_EQ(desc->GetExtCkScale(3)[0].reserved3, 4);
    EXPECT_EQ(desc->GetIntCkScale(-1, false)[0].interleave, 1);
}

TEST_F(TRcDescGLT9006Test, SameVersionOnlyWithinTheFamily)
{
    const auto desc = Built(85);
    EXPECT_TRUE(desc->IsSameVersion(*Built(86)));
    DDrDescVME2 other(MvIface{}, MvDevTypeDigitizer);
    EXPECT_FALSE(desc->IsSameVersion(other));
    Image image = ImageOf(*desc);
    image[32] = 1;
    EXPECT_FALSE(desc->IsSameVersion(*Decoded(image)));
    desc->AddOption(DDrModelList::GetOption(21));
    EXPECT_FALSE(desc->IsOptionPresent(DDrModelList::GetOption(21)));
}

// The clock limits come from a mantissa and a power of ten: whole
// frequencies whatever the rounding mode of the calling program.
TEST_F(TRcDescGLT9006Test, ClockLimitsAreWholeInEveryRoundingMode)
{
    for (const int mode : TestRoundingMode::Modes) {
        const TestRoundingMode rounding(mode);
        const auto desc = Decoded(GoldenImage());
        EXPECT_EQ(desc->GetIntCkMaxFreq(), 4e9) << TestRoundingMode::Name(mode);
        EXPECT_EQ(desc->GetIntCkMinFreq(), 100.0) << TestRoundingMode::Name(mode);
    }
}

} // namespace glt9006_desc_test
