#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "TRcBoardConfKX996.h"
#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcDescKX996.h"
#include "TRcTbSetupFine.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"
#include "TRcDesc.h"
#include "TRcFamilySb1.h"

namespace {

// A KX996 descriptor of one board revision.
std::unique_ptr<TRcDesc> Kx996Desc(bool notRevA, bool lowFreqInterleave)
{
    std::array<int32_t, 128> image{};
    image[36] = 3;
    image[58] = (notRevA ? 1 << 9 : 0) | (lowFreqInterleave ? 1 << 8 : 0);
    auto desc = std::make_unique<TRcDesc>(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc->DecodeFromRaw(image.data());
    return desc;
}

struct Kx996Row
{
    double minFreq;
    double maxFreq;
    double pllFreq;
    double stepFreq;
    int32_t vcoDivider;
    int32_t sparserBin;
    int32_t sparserFive;
    int32_t sparserDec;
    int32_t interleave;
};

void Kx996Expect(const Kx996Row& expected, const TRcFreqScale& row, int32_t index)
{
    EXPECT_EQ(expected.minFreq, row.minFreq) << index;
    EXPECT_EQ(expected.maxFreq, row.maxFreq) << index;
    EXPECT_EQ(expected.pllFreq, row.pllFreq) << index;
    EXPECT_DOUBLE_EQ(expected.stepFreq, row.stepFreq) << index;
    EXPECT_EQ((std::array<int32_t, 8>{1, expected.vcoDivider, expected.sparserBin, expected.sparserFive,
                                      expected.sparserDec, expected.interleave, -100, 0}),
              (std::array<int32_t, 8>{row.adcClockMode, row.vcoDivider, row.sparserBin, row.sparserFive,
                                      row.sparserDec, row.interleave, row.reserved1, row.reserved2}))
        << index;
}

TEST(TRcBoardConfKX996, FrequencyScaleTables)
{
    struct Case
    {
        bool notRevA;
        bool lowFreqInterleave;
        int32_t rows;
        std::array<Kx996Row, 6> spots; // rows 0, 1, 23 and the last three
    };
    const Case cases[] = {
        {false,
         false,
         27,
         {{{100, 200, 200e6, 0.25, 1, 0, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 1, 2, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 1, 0, 0, 0, 1},
           {100e6, 200e6, 200e6, 250e3, 0, 0, 0, 0, 1},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
        {true,
         false,
         27,
         {{{100, 200, 200e6, 0.25, 0, 1, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 0, 3, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 0, 1, 0, 0, 1},
           {100e6, 200e6, 200e6, 250e3, 0, 0, 0, 0, 1},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
        {true,
         true,
         28,
         {{{100, 200, 200e6, 0.25, 1, 0, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 1, 2, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 1, 0, 0, 0, 1},
           {110e6, 200e6, 200e6, 250e3, 1, 0, 0, 0, 2},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
    };
    for (const Case& c : cases) {
        const auto desc = Kx996Desc(c.notRevA, c.lowFreqInterleave);
        int32_t count = -1;
        const TRcFreqScale* const table = TRcBoardConfKX996::GetFreqScales(*desc, 2, &count);
        ASSERT_EQ(c.rows, count) << "combine index 2 uses the whole table";
        const int32_t spots[] = {0, 1, 23, c.rows - 3, c.rows - 2, c.rows - 1};
        for (std::size_t spot = 0; spot < std::size(spots); ++spot) {
            Kx996Expect(c.spots[spot], table[spots[spot]], spots[spot]);
        }
        // Each scale's top is its synthesizer frequency through its dividers.
        for (int32_t row = 0; row < count; ++row) {
            const TRcFreqScale& s = table[row];
            const double top = s.pllFreq * s.interleave / std::pow(10.0, s.sparserDec) /
                               std::pow(5.0, s.sparserFive) / std::ldexp(1.0, s.sparserBin + s.vcoDivider);
            EXPECT_DOUBLE_EQ(s.maxFreq, top) << row;
            if (row < 24) {
                EXPECT_DOUBLE_EQ(s.maxFreq / 800, s.stepFreq) << row;
            }
        }
    }
    const auto lowFreq = Kx996Desc(false, true);
    int32_t count = 0;
    TRcBoardConfKX996::GetFreqScales(*lowFreq, 100, &count);
    EXPECT_EQ(28, count) << "never more rows than the table holds";
    TRcBoardConfKX996::GetFreqScales(*lowFreq, -30, &count);
    EXPECT_EQ(0, count);
    TRcBoardConfKX996::GetFreqScales(*Kx996Desc(false, false), 0, &count);
    EXPECT_EQ(25, count);
    TRcBoardConfKX996::GetFreqScales(*lowFreq, 0, &count);
    EXPECT_EQ(26, count);
}

TEST(TRcBoardConfKX996, TheFamilyInstallsItsScalesForTheDescriptor)
{
    const TRcDesc::FreqScalesHook previous = TRcDesc::SetFreqScalesHook(nullptr);
    EXPECT_TRUE(Kx996Desc(false, false)->GetIntCkScale(0, false).empty());
    TRcFamilySb1::Register();
    EXPECT_EQ(25u, Kx996Desc(false, false)->GetIntCkScale(0, false).size());
    TRcDesc::SetFreqScalesHook(previous);
}

constexpr UTlVar::Status Kx996Current = UTlVar::Status::Coherent;

// A KX996 board (two converters a channel) with its setups, its calibrator
// of calibration type 3 and its board configuration.
class Kx996Rig
{
public:
    Kx996Rig()
    {
        TRcFamilySb1::Register();
        const DDrModel row = DDrModelList::GetModelFromName("KX996");
        desc = std::make_unique<TRcDescKX996>(row.iface, row.devType);
        desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        // The internal-clock scales come with the decoding.
        std::array<int32_t, 128> image{};
        desc->CodeIntoRaw(image.data());
        desc->DecodeFromRaw(image.data());
        calibrator = std::make_unique<TRcCalibratorLikeKX996>(nullptr, nullptr, calDesc, timers, list, *desc,
                                                              calLog, nullptr);
        setup = std::make_unique<TestRcInstrSetup>(list, *desc, true);
        conf = std::make_unique<TRcBoardConfKX996>(*desc, calibrator.get(), list);
    }

    void Prepare()
    {
        ASSERT_EQ(0, setup->Update().GetSeverity());
        ASSERT_EQ(0,
                  conf->PrepareBoardConf(setup->luv, *setup->tb, setup->trigger, setup->acq).GetSeverity());
    }
    const TRcTbSetupFine& Fine() const { return dynamic_cast<const TRcTbSetupFine&>(*setup->tb); }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TRcCalDescKX996 calDesc{3};
    UTlLogFile calLog{"m_calLog", "calLog", 0, 0};
    std::unique_ptr<TRcDescKX996> desc;
    std::unique_ptr<TRcCalibratorLikeKX996> calibrator;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcBoardConfKX996> conf;
};

TEST(TRcBoardConfKX996, BeforeAPreparationTheGettersAnswerTheInitialValues)
{
    Kx996Rig rig;
    const TRcBoardConfKX996& conf = *rig.conf;
    EXPECT_EQ(-1, conf.GetInterleaveFactor());
    EXPECT_EQ(-1.0, conf.GetTORSampleRate());
    EXPECT_EQ(0.0, conf.GetADCSampleRate());
    EXPECT_EQ(0, conf.GetDelayCase());
    EXPECT_EQ(3, conf.GetADCPipelineSize());
    EXPECT_EQ(7, conf.GetSparserCountMaskTDC());
    EXPECT_TRUE(conf.GetUseTDC());
    EXPECT_FALSE(conf.GetIsValid());
}

TEST(TRcBoardConfKX996, TheInternalClockTakesTheSynthesizerSetting)
{
    for (const double interval : {1.25e-9, 2e-9, 1e-8, 1e-6}) {
        SCOPED_TRACE(interval);
        Kx996Rig rig;
        rig.setup->tb->SetClockState(MvCkInternal, false);
        rig.setup->tb->SetSampInterval(interval);
        rig.Prepare();
        const TRcVcoSetting vco = rig.Fine().GetVCOSettings();
        const TRcBoardConfKX996& conf = *rig.conf;
        EXPECT_EQ(rig.Fine().GetIntCkADCSampleRate(), conf.GetADCSampleRate());
        EXPECT_EQ(vco.scale.interleave, conf.GetInterleaveFactor());
        EXPECT_EQ(vco.scale.vcoDivider, conf.GetVco_div4());
        EXPECT_EQ(vco.scale.sparserBin, conf.GetTorSparserBin());
        EXPECT_EQ(vco.scale.sparserDec, conf.GetTorSparserDec());
        EXPECT_EQ(vco.scale.sparserFive, conf.GetTorSparserFive());
        EXPECT_EQ(16.0 / (vco.scale.interleave * (vco.scale.pllFreq - vco.vcoSteps * vco.vcoStep)),
                  conf.GetTStampPeriod());
        EXPECT_EQ(conf.GetADCSampleRate() * conf.GetInterleaveFactor(), conf.GetTORSampleRate());
        if (conf.GetInterleaveFactor() == 1 || conf.GetInterleaveFactor() == 2) {
            EXPECT_EQ(conf.GetInterleaveFactor() - 1, conf.GetFenOutputMode());
        }
        EXPECT_EQ(7, conf.GetTorInputMode());
        EXPECT_EQ(0, conf.GetTorSlaveMode());
        EXPECT_EQ(1, conf.GetNbrTORsPerADC());
        // Calibration type 3 uses TDC set 1: 2 resynchronisation stages and
        // a range delay of -7.7 ns before any calibration.
        EXPECT_EQ(0, conf.GetTorTDCSynchro());
        EXPECT_EQ(7, conf.GetSparserCountMaskTDC());
        EXPECT_TRUE(conf.GetUseTDC());
        rig.conf->ComputeDelayAndPrePostTrigger(rig.setup->luv, *rig.setup->tb, rig.setup->acq, 2e-9, 5);
        EXPECT_EQ(5, conf.GetADCPipelineSize());
        EXPECT_EQ(2e-9 + -7.7 * 1e-9 + 0.0 + 0.0, conf.GetDeltaDelaySoftware());
    }
}

TEST(TRcBoardConfKX996, AnExternalClockOnTwoConvertersInterleavesOnlyUnsparsed)
{
    std::vector<int32_t> interleaves;
    for (const double sampling : {5e8, 6.25e7}) {
        SCOPED_TRACE(sampling);
        Kx996Rig rig;
        rig.setup->tb->SetClockState(MvCkExtContinuous, false);
        rig.setup->tb->SetExtCkFrequencies(5e8, sampling);
        rig.Prepare();
        ASSERT_EQ(MvCkExtContinuous, rig.setup->tb->GetClockState(Kx996Current));
        int32_t sparserBin = 0;
        int32_t sparserDec = 0;
        rig.setup->tb->GetExtCkContinuousSparsers(&sparserBin, &sparserDec);
        const TRcBoardConfKX996& conf = *rig.conf;
        const int32_t interleave = sparserBin == 0 ? 2 : 1;
        const int32_t bin = sparserBin == 0 ? 0 : sparserBin - 1;
        EXPECT_EQ(interleave, conf.GetInterleaveFactor());
        EXPECT_EQ(bin, conf.GetTorSparserBin());
        EXPECT_EQ(sparserDec, conf.GetTorSparserDec());
        EXPECT_EQ(0, conf.GetVco_div4());
        EXPECT_EQ(rig.setup->tb->GetExtCkSampFreq(Kx996Current) / interleave * std::pow(2.0, bin) *
                      std::pow(10.0, sparserDec),
                  conf.GetADCSampleRate());
        EXPECT_EQ(32.0 / (interleave * rig.setup->tb->GetExtInputFreq(Kx996Current)), conf.GetTStampPeriod());
        interleaves.push_back(conf.GetInterleaveFactor());
    }
    EXPECT_EQ((std::vector<int32_t>{2, 1}), interleaves) << "unsparsed, then sparsed";
}

TEST(TRcBoardConfKX996, ACalibrationConfigurationImposesItsInterleaveAndNoSparsing)
{
    Kx996Rig rig;
    rig.setup->tb->SetClockState(MvCkInternal, false);
    rig.setup->tb->SetSampInterval(1e-6);
    rig.conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveOneAdc);
    rig.Prepare();
    EXPECT_EQ(1, rig.conf->GetInterleaveFactor());
    EXPECT_EQ(0, rig.conf->GetFenOutputMode());
    EXPECT_EQ(0, rig.conf->GetTorSparserBin() + rig.conf->GetTorSparserDec() + rig.conf->GetTorSparserFive());
    rig.conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs);
    rig.Prepare();
    EXPECT_EQ(2, rig.conf->GetInterleaveFactor());
    EXPECT_EQ(1, rig.conf->GetFenOutputMode());
    rig.conf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAsSetup);
    rig.Prepare();
    EXPECT_EQ(rig.Fine().GetVCOSettings().scale.interleave, rig.conf->GetInterleaveFactor());
}

TEST(TRcBoardConfKX996, TheDelayPlacesTheTriggerAfterTheDelayCompensation)
{
    Kx996Rig rig;
    rig.setup->tb->SetClockState(MvCkInternal, false);
    rig.setup->tb->SetSampInterval(1e-8);
    rig.list.SetAttrLong(0, "samples", 2000, false);
    rig.setup->tb->SetDelay(1e-6);
    rig.Prepare();
    const double extra = 3e-6;
    rig.conf->ComputeDelayAndPrePostTrigger(rig.setup->luv, *rig.setup->tb, rig.setup->acq, extra, 3);
    const TRcTbSetup& tb = *rig.setup->tb;
    const int64_t group = tb.GetAcqGroup(Kx996Current);
    const double interval = tb.GetSampInterval(Kx996Current);
    const int64_t samples = tb.GetMemSamples(Kx996Current);
    const auto f = static_cast<int64_t>(3e-7 / interval);
    const int64_t depth = (samples + group - 1 + f + 2) / group + 6;
    const int64_t stop = (group - 1 + f) / group + 4;
    const double deltaDelay = rig.conf->GetDeltaDelaySoftware();
    const auto e = static_cast<int64_t>(std::trunc((tb.GetDelay(Kx996Current) - deltaDelay) / interval));
    const int64_t p = e < 0 ? e / group : (e + group - 1) / group;
    ASSERT_LT(p, 0);
    EXPECT_EQ(static_cast<uint64_t>(depth), rig.conf->GetTorSegmentDepthPerTOR());
    EXPECT_EQ(static_cast<uint64_t>(p - stop + depth), rig.conf->GetTorPostTrigPerTOR());
    EXPECT_EQ(static_cast<uint64_t>(std::max<int64_t>(stop - p, 4)), rig.conf->GetTorPreTrigPerTOR());

    // A delay past the segment leaves the pre-trigger at its floor of 4.
    rig.setup->tb->SetDelay(1e-3);
    rig.Prepare();
    rig.conf->ComputeDelayAndPrePostTrigger(rig.setup->luv, *rig.setup->tb, rig.setup->acq, 0.0, 3);
    EXPECT_EQ(4u, rig.conf->GetTorPreTrigPerTOR());
}

TEST(TRcBoardConfKX996, GetDelayCaseAndChannelConfiguration)
{
    Kx996Rig rig;
    rig.setup->tb->SetClockState(MvCkInternal, false);
    rig.setup->tb->SetSampInterval(1.25e-9);
    rig.Prepare();
    MvDelayCase delayCase = -1;
    int32_t nbrTor = 0;
    std::array<int32_t, 8> positions{};
    rig.conf->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &nbrTor, positions);
    const bool interleaved = rig.conf->GetInterleaveFactor() == 2;
    EXPECT_EQ(interleaved ? 1 : 0, delayCase);
    EXPECT_EQ(rig.conf->GetInterleaveFactor(), nbrTor);
    EXPECT_EQ((std::array<int32_t, 8>{0, 1, -1, -1, -1, -1, -1, -1}), positions);

    const TRcChanDesc chanDesc(*rig.desc, *rig.desc, nullptr, 0, 1, -1);
    const TRcChanConf chanConf = rig.conf->GetChanConf(rig.setup->luv, *rig.setup->tb, chanDesc);
    EXPECT_EQ(0, chanConf.intChan);
    EXPECT_EQ(rig.conf->GetADCSampleRate(), chanConf.adcSampleRate);
    EXPECT_EQ(1.0 / rig.setup->tb->GetSampInterval(Kx996Current), chanConf.sampleRate);
    if (chanConf.nbrAdc > 0) {
        EXPECT_EQ(nbrTor, chanConf.nbrTor);
        EXPECT_EQ(0, chanConf.adcPosInTrace[0]);
    }
}

} // namespace

// A delay of whole samples past the delay compensation places the trigger by
// that number, even where the quotient lands one ulp below it: the same
// groups as for half a sample more. The extra delay cancels the range delay.
TEST(TRcBoardConfKX996, ADelayOfWholeSamplesCountsEverySample)
{
    const auto counts = [](double delay) {
        Kx996Rig rig;
        rig.setup->tb->SetClockState(MvCkInternal, false);
        rig.setup->tb->SetSampInterval(1e-8);
        rig.list.SetAttrLong(0, "samples", 2000, false);
        rig.setup->tb->SetDelay(delay);
        rig.Prepare();
        rig.conf->ComputeDelayAndPrePostTrigger(rig.setup->luv, *rig.setup->tb, rig.setup->acq, 7.7 * 1e-9,
                                                3);
        EXPECT_EQ(0.0, rig.conf->GetDeltaDelaySoftware());
        EXPECT_EQ(delay, rig.setup->tb->GetDelay(Kx996Current));
        EXPECT_EQ(1e-8, rig.setup->tb->GetSampInterval(Kx996Current));
        return std::pair{rig.conf->GetTorPostTrigPerTOR(), rig.conf->GetTorPreTrigPerTOR()};
    };
    for (const auto& [delay, samples] :
         {std::pair{4.9e-7, 49}, std::pair{7.69e-6, 769}, std::pair{3.3e-7, 33}, std::pair{5e-7, 50}}) {
        SCOPED_TRACE(delay);
        EXPECT_EQ(counts((samples + 0.5) * 1e-8), counts(delay));
    }
}
