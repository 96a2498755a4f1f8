#include "TRcFCounterCntrlStd.h"

#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardRead.h"
#include "TRcChanDesc.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcWformAddress.h"

namespace {

enum CounterMeasure : int32_t
{
    MeasureFrequency = 0,
    MeasurePeriod = 1,
    MeasureTotalizeByTime = 2,
    MeasureTotalizeByGate = 3,
};

constexpr int32_t CounterTrigClassHoldOff = 2;
constexpr int32_t CounterHoldOffByTime = 0;
constexpr int32_t CounterSlopePositive = 0;
// The slope that routes the input through the divide-by-4 prescaler.
constexpr int32_t CounterSlopePrescaled = 4;
constexpr double CounterPrescale = 4.0;
constexpr double CounterSampInterval = 1e-9;
constexpr int32_t CounterTotalizeSamples = 1000;
constexpr int32_t CounterGateSamples = 100000;
constexpr double CounterGateDelay = -5e-5;
constexpr double CounterPicoseconds = 1e-12;

bool IsTotalize(int32_t measure)
{
    return measure == MeasureTotalizeByTime || measure == MeasureTotalizeByGate;
}

// The prescaler divides a fast signal: a period of at most 1 ms or a
// frequency of 1 kHz and above; a frequency target of 0 (none given) keeps it.
bool UsesPrescaler(int32_t measure, double target)
{
    if (measure == MeasurePeriod) {
        return target <= 0.001;
    }
    if (IsTotalize(measure)) {
        return false;
    }
    return !(target > 1e-15 && target < 1000.0);
}

int64_t StampPicoseconds(const TRcWformAddress& address)
{
    return static_cast<int64_t>(static_cast<int32_t>(address.m_timeStampHi)) * (int64_t{1} << 32) +
           static_cast<int64_t>(address.m_timeStampLo);
}

} // namespace

TRcFCounterCntrlStd::TRcFCounterCntrlStd(TRcBoard* board, const TRcDesc&, HW_Control* control)
    : TRcFCounterCntrlA(board), m_control(control),
      m_count1(std::make_unique<HW_Reg32BitRO>(control, "Frequency Count1 (MSbits)", Count1Address)),
      m_count2(std::make_unique<HW_Reg32BitRO>(control, "Frequency Count2 (Center)", Count2Address)),
      m_count3(std::make_unique<HW_Reg32BitRO>(control, "Frequency Count3 (LSbits)", Count3Address))
{}

TRcFCounterCntrlStd::~TRcFCounterCntrlStd() = default;

void TRcFCounterCntrlStd::AddToLoadLists(HW_Control*) {}

int32_t TRcFCounterCntrlStd::PrepareMeasure(TRcInstrSetup& setup, const TRcChanDesc& channel,
                                            const TRcFCounterSetup& counter)
{
    const int32_t measure = counter.GetMeasureType();
    m_prescaler = UsesPrescaler(measure, counter.GetTargetValue());
    const bool totalize = IsTotalize(measure);
    if (TRcTbSetup* tb = setup.GetTbSetup(); tb != nullptr) {
        tb->SetMemSamples(totalize ? CounterTotalizeSamples : CounterGateSamples);
        tb->SetMemSegments(totalize ? 1 : 2);
        if (totalize) {
            tb->SetClockState(MvCkInternal, true);
        }
        tb->SetSampInterval(CounterSampInterval);
        tb->SetDelay(totalize ? 0.0 : CounterGateDelay);
        tb->SetTrigHoldByTimeValue(counter.GetApertureTime());
        tb->Update(false);
    }
    TRcTriggerSetup& trigger = setup.GetTrigSetup();
    trigger.SetTrigClass(CounterTrigClassHoldOff);
    trigger.SetTrigSrcPattern(channel.GetTrigSrcPattern());
    trigger.SetTrigHoldType(CounterHoldOffByTime);
    if (TRcTriggerSource* source = trigger.GetSetupOfTrigSource(channel); source != nullptr) {
        source->SetTrigSlope(!totalize && m_prescaler ? CounterSlopePrescaled : CounterSlopePositive);
    }
    trigger.Update();
    return 0;
}

DDrStatus TRcFCounterCntrlStd::ReadGateTime(TRcBoardRead& reader, const TRcInstrStateMachine& stateMachine,
                                            const TRcInstrSetup& setup, double* seconds) const
{
    TRcWformAddress first;
    TRcWformAddress second;
    DDrStatus status = reader.ReadDescStd(setup, stateMachine, 0, 0, first);
    status.KeepWorse(reader.ReadDescStd(setup, stateMachine, 0, 1, second));
    *seconds = static_cast<double>(StampPicoseconds(second) - StampPicoseconds(first)) * CounterPicoseconds;
    return status;
}

DDrStatus TRcFCounterCntrlStd::ReadCounter(uint32_t* value) const
{
    uint32_t words[3] = {};
    m_control->XListClr();
    m_control->XListAdd(*m_count1, HW_Control::ReadDev, 1);
    m_control->XListAdd(*m_count2, HW_Control::ReadDev, 1);
    m_control->XListAdd(*m_count3, HW_Control::ReadDev, 1);
    const int32_t read = m_control->XListExe(words, true);
    DDrStatus status = m_control->XListStatus();
    if (read != 3) {
        status.KeepWorse(MORVANE_ERROR_IO_READ);
    }
    *value = (words[1] & 0xFFFF0000U) | (words[2] >> 16);
    return status;
}

int32_t TRcFCounterCntrlStd::ReadFCounter(TRcBoardRead& reader, const TRcInstrStateMachine& stateMachine,
                                          const TRcInstrSetup& setup, TRcInstrSetup& acquiredSetup,
                                          const TRcChanDesc&, double* result)
{
    const TRcFCounterSetup* counter = setup.GetFCounterSetup();
    const int32_t measure = counter != nullptr ? counter->GetMeasureType() : MeasureFrequency;
    if (acquiredSetup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) != FreqCounterMode) {
        return MORVANE_ERROR_NO_DATA;
    }
    DDrStatus status;
    double gate = 0.0;
    if (measure == MeasureFrequency || measure == MeasurePeriod) {
        status = ReadGateTime(reader, stateMachine, setup, &gate);
    }
    // The counter runs over all 32 bits: a count past 2^31 is still a count
    // of that many edges, not a negative one.
    uint32_t count = 0;
    status.KeepWorse(ReadCounter(&count));
    if (status.GetSeverity() > 1) {
        return status.GetCode();
    }
    switch (measure) {
    case MeasurePeriod:
        *result = count > 0 ? gate / static_cast<double>(count) : 0.0;
        if (m_prescaler) {
            *result *= 1.0 / CounterPrescale;
        }
        break;
    case MeasureFrequency:
        *result = gate <= 0.0 ? 0.0 : static_cast<double>(count) / gate;
        if (m_prescaler) {
            *result *= CounterPrescale;
        }
        break;
    case MeasureTotalizeByTime:
    case MeasureTotalizeByGate:
        *result = static_cast<double>(count);
        break;
    default:
        break;
    }
    return status.GetCode();
}
