#include "AWgCalibratorStd.h"

#include "AWgBoardNF86x.h"
#include "AWgChannelCntrlStd.h"
#include "AWgChannelSetupStd.h"
#include "AWgCommonCntrlStd.h"
#include "AWgDesc.h"
#include "AWgSupportCntrlStd.h"
#include "AWgTimebaseCntrlStd.h"
#include "AWgTimebaseSetupStd.h"
#include "AWgTriggerCntrlStd.h"
#include "AWgTriggerSetupStd.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t HalfSpan = AWgCalibratorStd::DacSpan / 2;
constexpr int32_t GainStep = AWgCalibratorStd::DacSpan * 3 / 8;
constexpr double ExpectedSpanFactor = 0.75;

// An error ends the run; a warning is kept.
bool EndsCalibration(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

} // namespace

AWgCalibratorStd::AWgCalibratorStd(AWgBoardNF86x& board, const int32_t*)
    : m_board(board), m_nbrChannels(board.GetAWgDesc()->Get(AWgDesc::NbrChan)),
      m_nbrBits(board.GetAWgDesc()->Get(AWgDesc::NbrBits)),
      m_nbrDACs(board.GetAWgDesc()->Get(AWgDesc::NDACsCh)),
      m_nbrDacRates(board.GetAWgDesc()->Get(AWgDesc::NbrDacGR))
{
    const AWgDesc& desc = *board.GetAWgDesc();
    for (int32_t channel = 0; channel < m_nbrChannels; ++channel) {
        m_channels.push_back(std::make_unique<AWgChannelSetupStd>(desc, channel));
        m_channels.back()->SetCalibration(true);
    }
    m_trigger = std::make_unique<AWgTriggerSetupStd>(desc);
    m_timebase = std::make_unique<AWgTimebaseSetupStd>(desc);
    m_nbrRates = m_timebase->ListGRatesForCalibration(true, m_rates.data(), MaxRates);
    m_nbrEntries = m_nbrRates * AWgChannelSetupA::NbrFullScales;
}

AWgCalibratorStd::~AWgCalibratorStd() = default;

AWgChannelSetupStd& AWgCalibratorStd::GetChannelSetup(int32_t channel) const
{
    return *m_channels.at(static_cast<size_t>(channel));
}

std::vector<AWgChannelSetupA*> AWgCalibratorStd::ChannelSetups() const
{
    std::vector<AWgChannelSetupA*> setups;
    for (const auto& setup : m_channels) {
        setups.push_back(setup.get());
    }
    return setups;
}

int32_t AWgCalibratorStd::GetIndexFromMasterGenRate(int32_t code) const
{
    const auto* end = m_rates.begin() + m_nbrRates;
    const auto* found = std::find(m_rates.begin(), end, code);
    return found != end ? static_cast<int32_t>(found - m_rates.begin()) : 0;
}

int32_t AWgCalibratorStd::GetMasterGenRateFromIndex(int32_t position) const
{
    return position >= 0 && position < m_nbrRates ? m_rates[static_cast<size_t>(position)] : DefaultRate;
}

int32_t AWgCalibratorStd::GetVertCalibrationIndex(int32_t, int32_t, int32_t fullScale, int32_t rateCode) const
{
    return fullScale * m_nbrRates + GetIndexFromMasterGenRate(rateCode);
}

DDrStatus AWgCalibratorStd::Calibrate()
{
    m_levelBuffer.assign(LevelBufferBytes, 0);
    m_timebase->SetClockState(AWgTimebaseSetupA::ClockInternal);
    m_timebase->SetCombine(AWgTimebaseSetupA::CombineNone);
    m_timebase->SetNomSegments(1);
    DDrStatus result;
    for (int32_t channel = 0; channel < m_nbrChannels && !EndsCalibration(result); ++channel) {
        result.KeepWorse(CalibrateAllOffsets(channel));
        if (!EndsCalibration(result)) {
            result.KeepWorse(CalibrateAllFixedGains(channel));
        }
    }
    m_levelBuffer.clear();
    m_levelBuffer.shrink_to_fit();
    return result;
}

DDrStatus AWgCalibratorStd::CalibrateAllOffsets(int32_t channel)
{
    return CalibrateAll(channel, &AWgCalibratorStd::CalibrateOffset);
}

DDrStatus AWgCalibratorStd::CalibrateAllFixedGains(int32_t channel)
{
    return CalibrateAll(channel, &AWgCalibratorStd::CalibrateFixedGain);
}

DDrStatus AWgCalibratorStd::CalibrateAll(int32_t channel, Pass pass)
{
    m_timebase->SetNomSamples(CalibrationSamples);
    DDrStatus result;
    for (int32_t position = 0; position < m_nbrRates; ++position) {
        for (int32_t fullScale = AWgChannelSetupA::NbrFullScales - 1; fullScale >= 0; --fullScale) {
            if (!GetChannelSetup(channel).IsAvailableFScale(fullScale)) {
                continue;
            }
            result.KeepWorse((this->*pass)(channel, position, fullScale));
            if (EndsCalibration(result)) {
                return result;
            }
        }
    }
    return result;
}

bool AWgCalibratorStd::PrepareSetups(int32_t channel, int32_t position, int32_t fullScale)
{
    m_timebase->SetGenRate(static_cast<AWgTimebaseSetupA::GenRate>(GetMasterGenRateFromIndex(position)));
    m_timebase->Update();
    AWgChannelSetupStd& setup = GetChannelSetup(channel);
    setup.SetCoupling(AWgChannelSetupA::CouplingDC1M);
    setup.SetFixScale(fullScale);
    setup.SetOffset(0.0);
    setup.Update();
    return setup.GetCoupling() != AWgChannelSetupA::CouplingAC50;
}

DDrStatus AWgCalibratorStd::CalibrateOffset(int32_t channel, int32_t position, int32_t fullScale)
{
    if (!PrepareSetups(channel, position, fullScale)) {
        return DDrStatus();
    }
    const int32_t entry = GetVertCalibrationIndex(0, 0, fullScale, GetMasterGenRateFromIndex(position));
    AWgChannelCntrlStd& cntrl = *m_board.GetGenChannelCntrl(channel);
    for (int32_t pass = 0; pass < Passes; ++pass) {
        std::optional<double> level;
        const DDrStatus status = MeasureLevel(channel, HalfSpan, level);
        if (EndsCalibration(status)) {
            return status;
        }
        if (!level) {
            return MORVANE_WARN_NOT_CALIBRATED;
        }
        cntrl.CorrectOffset(entry, fullScale, *level / AdcCountsPerVolt);
        if (std::fabs(*level) < OffsetBound) {
            return DDrStatus();
        }
    }
    return MORVANE_WARN_NOT_CALIBRATED;
}

DDrStatus AWgCalibratorStd::CalibrateFixedGain(int32_t channel, int32_t position, int32_t fullScale)
{
    if (!PrepareSetups(channel, position, fullScale)) {
        return DDrStatus();
    }
    const int32_t entry = GetVertCalibrationIndex(0, 0, fullScale, GetMasterGenRateFromIndex(position));
    const double expectedSpan =
        ExpectedSpanFactor * GetChannelSetup(channel).ConvertFullScaleToVolts(fullScale);
    AWgChannelCntrlStd& cntrl = *m_board.GetGenChannelCntrl(channel);
    for (int32_t pass = 0; pass < Passes; ++pass) {
        std::optional<double> high;
        std::optional<double> low;
        DDrStatus status;
        for (auto [code, level] :
             {std::pair{HalfSpan + GainStep, &high}, std::pair{HalfSpan - GainStep, &low}}) {
            if (!EndsCalibration(status)) {
                status.KeepWorse(MeasureLevel(channel, code, *level));
            }
        }
        if (EndsCalibration(status)) {
            return status;
        }
        const double ratio = high && low ? std::fabs(*high - *low) / AdcCountsPerVolt / expectedSpan : 0.0;
        // Two levels that read alike say nothing of the gain.
        if (ratio == 0.0 || !std::isfinite(ratio)) {
            return MORVANE_WARN_NOT_CALIBRATED;
        }
        cntrl.CorrectFixGain(entry, ratio);
        if (std::fabs(ratio - 1) < GainBound) {
            return DDrStatus();
        }
    }
    return MORVANE_WARN_NOT_CALIBRATED;
}

// The level is stopped whatever became of its start and its reading: the
// board does not count the calibration's generation as its own, so after a
// failed reading nothing else would stop the level on the output. The
// first error is the answer. An exception (out of memory) stops the level
// too, and goes on.
DDrStatus AWgCalibratorStd::MeasureLevel(int32_t channel, int32_t code, std::optional<double>& level)
{
    DDrStatus status;
    try {
        status = GenerateLevel(channel, code);
        if (!EndsCalibration(status)) {
            status.KeepWorse(ReadOutputLevel(channel, level));
        }
    } catch (...) {
        GenerationStop();
        throw;
    }
    const DDrStatus stopped = GenerationStop();
    if (!EndsCalibration(status)) {
        status.KeepWorse(stopped);
    }
    return status;
}

DDrStatus AWgCalibratorStd::GenerateLevel(int32_t channel, int32_t code)
{
    m_levelBuffer.resize(LevelBufferBytes);
    std::fill_n(m_levelBuffer.begin(), LevelSamples, UTlFunc::Clip_s32Tou8(code));
    DDrStatus status = m_board.WriteArray(channel, 0, 0, LevelSamples, 8, m_levelBuffer.data());
    if (EndsCalibration(status)) {
        return status;
    }
    AWgCommonCntrlStd& conf = *m_board.GetCommonCntrl();
    conf.PrepareBoardConf(*m_timebase);
    int32_t settling = 0;
    for (int32_t internal = 0; internal < m_nbrChannels; ++internal) {
        settling = std::max(settling, m_board.GetGenChannelCntrl(internal)->ConfigureForNewSetup(
                                          GetChannelSetup(internal), *m_timebase, conf, *this));
    }
    settling = std::max(settling, m_board.GetGenSupportCntrl()->ConfigureForNewSetup(*m_timebase));
    // A level whose sequencer the module never got would play with the
    // sequencer of the setup before, and its reading would correct the
    // entries from another output: the level is not started.
    status.KeepWorse(m_board.GetGenSupportCntrl()->GetSequencerStatus());
    if (EndsCalibration(status)) {
        return status;
    }
    settling = std::max(settling,
                        m_board.GetGenTimebaseCntrl()->ConfigureForNewSetup(*m_timebase, conf, *m_trigger));
    const std::vector<AWgChannelSetupA*> setups = ChannelSetups();
    settling = std::max(settling,
                        m_board.GetGenTriggerCntrl()->ConfigureForNewSetup(*m_trigger, conf, setups.data()));
    HW_Control& control = *m_board.GetHW_Control();
    status.KeepWorse(DDrStatus(control.Load("GenFullSetup")));
    if (EndsCalibration(status)) {
        return status;
    }
    control.SleepAWhile(settling);
    m_board.GetGenTimebaseCntrl()->SetGenStartBit();
    status.KeepWorse(DDrStatus(control.Load("GenStart")));
    return status;
}

DDrStatus AWgCalibratorStd::ReadOutputLevel(int32_t channel, std::optional<double>& level)
{
    HW_Control& control = *m_board.GetHW_Control();
    const AWgChannelCntrlStd& cntrl = *m_board.GetGenChannelCntrl(channel);
    double sum = 0.0;
    int32_t kept = 0;
    for (int32_t reading = 0; reading < Readings; ++reading) {
        const DDrStatus status(control.Read("GenCalibrationRead"));
        if (EndsCalibration(status)) {
            return status;
        }
        const int32_t value = cntrl.ReadOutputLevel();
        if (value != DeadReading) {
            sum += value;
            ++kept;
        }
    }
    level = kept > 0 ? std::optional<double>(sum / kept) : std::nullopt;
    return DDrStatus();
}

DDrStatus AWgCalibratorStd::GenerationStop()
{
    m_board.GetGenTimebaseCntrl()->SetGenStopBit();
    return DDrStatus(m_board.GetHW_Control()->Load("GenStop"));
}
