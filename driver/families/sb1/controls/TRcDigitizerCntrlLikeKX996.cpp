#include "TRcDigitizerCntrlLikeKX996.h"

#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalibratorA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcTbSetup.h"
#include "UTlAttrDouble.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlFunc.h"

#include <cmath>

namespace {

constexpr UTlVar::Status Kx996DigCurrent = UTlVar::Status::Coherent;
constexpr int32_t Kx996DigNameSize = 100;
constexpr int32_t Kx996DigDelayOffset = 8;
constexpr int32_t Kx996DigRelOffsetOffset = 36;
constexpr int32_t Kx996DigDiscardOffset = 4;
constexpr int32_t Kx996DigDebugOffset = 12;
constexpr uint32_t Kx996DigInterleaveAll = 3;
constexpr uint32_t Kx996DigInterleaveTwo = 2;
constexpr uint32_t Kx996DigModeModifBit = 0x10;
constexpr uint32_t Kx996DigNotStartStopBit = 0x20;
constexpr uint32_t Kx996DigWideSamplesBit = 0x40;
constexpr uint32_t Kx996DigTestRampsBit = 0x80;
constexpr uint32_t Kx996DigSingleAdcFirstWord = 1;
constexpr int32_t Kx996DigWideSampleBits = 12;
// The pipeline length comes back in 1/128 of a sample.
constexpr double Kx996DigPipeUnit = 128.0;
constexpr uint32_t Kx996DigPipeMask = 0xFFFF;
// A revision-A FPGA answers a whole length, or 28.5 samples.
constexpr double Kx996DigHalfPipe = 28.5;
constexpr int32_t Kx996DigPipeLead = 15;
constexpr double Kx996DigTorStages = 3.0;
constexpr double Kx996DigSingleInterleaveDelay = 3.4e-9;
// The FPGA drops the samples of the first 70 µs.
constexpr double Kx996DigDiscardTime = 7e-5;
constexpr int32_t Kx996DigDiscardBlock = 32;
constexpr int32_t Kx996DigDiscardUnit = 8;
constexpr int32_t Kx996DigBoardIdShift = 24;

std::string Kx996DigName(const char* format, int32_t channel, int32_t adc = 0)
{
    char name[Kx996DigNameSize];
    UTlCrt::snprintf(name, sizeof name, format, channel, adc);
    return name;
}

} // namespace

TRcDigitizerCntrlLikeKX996::TRcDigitizerCntrlLikeKX996(TRcBoard*, UTlAttrList& attrList, const TRcDesc& desc,
                                                       const TRcChanDesc& chanDesc, HW_Control* control,
                                                       int32_t channel)
    : TRcDigitizerCntrlA(desc, chanDesc, channel), m_control(control), m_attrList(attrList)
{
    for (int32_t adc = 0; adc < AdcsPerChannel(); ++adc) {
        const int32_t base = DacBase + DacStride * (DacGridAdcsPerChannel * channel + adc);
        m_gainDacs.push_back(std::make_unique<HW_Reg32BitWO>(
            control, Kx996DigName("Ch%1d Digitizer%1d Gain DAC", channel, adc).c_str(), base));
        m_delayDacs.push_back(std::make_unique<HW_Reg32BitWO>(
            control, Kx996DigName("Ch%1d Digitizer%1d Delay DAC", channel, adc).c_str(),
            base + Kx996DigDelayOffset));
        if (adc == 0) {
            m_relOffsetDacs.push_back(std::make_unique<HW_Reg32BitWO>(
                control, Kx996DigName("Ch%1d Digitizer%1d Relative Offset DAC", channel, adc).c_str(),
                base + Kx996DigRelOffsetOffset));
        }
    }
    m_tor = std::make_unique<TRcTOR366>(desc, control, channel, 0, channel);
    const int32_t fpga = FpgaBase + FpgaStride * channel;
    m_fpgaControl = std::make_unique<HW_Reg32BitWO>(
        control, Kx996DigName("Ch%1d Digitizer FPGA Control", channel).c_str(), fpga);
    m_fpgaPipeSize = std::make_unique<HW_Reg32BitRO>(
        control, Kx996DigName("Ch%1d Digitizer FPGA PipeLine size", channel).c_str(), fpga);
    m_discardCounter = std::make_unique<HW_Reg32BitWO>(
        control, Kx996DigName("Ch%1d Digitizer FPGA Discard FirstDataCounter", channel).c_str(),
        fpga + Kx996DigDiscardOffset);
    m_debug = std::make_unique<HW_Reg32Bit>(
        control, Kx996DigName("Ch%1d Digitizer FPGA Debug Read/Write", channel).c_str(),
        fpga + Kx996DigDebugOffset);
    control->AddToList(m_fpgaControl.get(), "FPGA Control");
    control->AddToList(m_fpgaPipeSize.get(), "FPGA PipeLine Size");
    const int32_t identifier = channel + (control->GetBoardId() << Kx996DigBoardIdShift);
    m_pipeSizeAttr = std::make_unique<UTlAttrDouble>(
        -1.0, "m_fpgaPipeSize", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
        identifier, Kx996DigName("Dig %d fpgaPipeSize", channel).c_str());
    m_attrList.AddAttribute(m_pipeSizeAttr.get());
}

TRcDigitizerCntrlLikeKX996::~TRcDigitizerCntrlLikeKX996()
{
    m_attrList.RemoveAttribute(m_pipeSizeAttr.get());
}

int32_t TRcDigitizerCntrlLikeKX996::AdcsPerChannel() const
{
    return GetDesc().GetNbrOfADCsPerChannel();
}

void TRcDigitizerCntrlLikeKX996::AddToLoadLists(HW_Control* control)
{
    for (size_t adc = 0; adc < m_gainDacs.size(); ++adc) {
        control->AddToList(m_gainDacs[adc].get(), "FullSetup");
        if (adc < m_relOffsetDacs.size()) {
            control->AddToList(m_relOffsetDacs[adc].get(), "FullSetup");
        }
        control->AddToList(m_delayDacs[adc].get(), "FullSetup");
    }
    m_tor->AddToLoadLists(control);
    control->AddToList(m_fpgaControl.get(), "FullSetup");
    control->AddToList(m_discardCounter.get(), "FullSetup");
}

uint32_t TRcDigitizerCntrlLikeKX996::CodeFpgaControl(const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                                     const TRcAcqSetup& acq) const
{
    const int32_t interleave = conf.GetInterleaveFactor();
    uint32_t word = 0;
    if ((interleave == 0 || interleave == 1) && AdcsPerChannel() >= 2) {
        word = Kx996DigInterleaveAll;
    } else if (interleave == 2) {
        word = Kx996DigInterleaveTwo;
    }
    if (acq.GetAcqModeModif(Kx996DigCurrent) == 1) {
        word |= Kx996DigModeModifBit;
    }
    if (tb.GetClockState(Kx996DigCurrent) != MvCkExtStartStop) {
        word |= Kx996DigNotStartStopBit;
    }
    if (GetDesc().GetNbrOfDataBits() > Kx996DigWideSampleBits) {
        word |= Kx996DigWideSamplesBit;
    }
    if (conf.HasCalFlag(static_cast<MvCalControls>(CalFlagFpgaTestRamps))) {
        word |= Kx996DigTestRampsBit;
    }
    return word;
}

DDrStatus TRcDigitizerCntrlLikeKX996::PrepareFpga(const TRcChannelSetup&, const TRcLUVSetup&,
                                                  const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                                  const TRcCalibratorA*, const TRcZkbusSetup&,
                                                  const TRcTriggerSetup&, const TRcAcqSetup& acq,
                                                  double* delay, int32_t* samples)
{
    const int32_t interleave = conf.GetInterleaveFactor();
    // The single converter's first word is a step of the preparation: one
    // the module refused fails it, whatever the loads after it answer.
    DDrStatus status;
    if ((interleave == 0 || interleave == 1) && AdcsPerChannel() < 2) {
        m_fpgaControl->SetVal(Kx996DigSingleAdcFirstWord);
        status = DDrStatus(m_control->Load("FPGA Control"));
    }
    m_fpgaControl->SetVal(CodeFpgaControl(tb, conf, acq));
    *delay = 0.0;
    *samples = 0;
    status.KeepWorse(DDrStatus(m_control->Load("FPGA Control")));
    status.KeepWorse(DDrStatus(m_control->Read("FPGA PipeLine Size")));
    const double pipe =
        static_cast<double>(m_fpgaPipeSize->GetReadVal() & Kx996DigPipeMask) / Kx996DigPipeUnit;
    const double adcRate = conf.GetADCSampleRate();
    const double torRate = conf.GetTORSampleRate();
    if (GetDesc().GetIsNotRevA()) {
        m_pipeSizeAttr->Set(pipe, UTlAttrA::Consistency::UpdateAttribute);
        *samples = Kx996DigPipeLead;
        *delay = -Kx996DigPipeLead / adcRate - pipe / adcRate - Kx996DigTorStages / torRate;
        if (interleave == 1) {
            *delay -= Kx996DigSingleInterleaveDelay;
        }
        return status;
    }
    if (pipe != std::trunc(pipe) && pipe != Kx996DigHalfPipe) {
        thread_local bool reported = false;
        UTlFunc::_assert_HW(
            "((f64)samplesInFPGAPipeLine == (s32)samplesInFPGAPipeLine) || (samplesInFPGAPipeLine == 28.5)",
            "Products/DeviceDrivers/ZoKOB/TRcDigitizerCntrlLikeKX996", __LINE__,
            "This error indicates that the FPGA didn't return the expected value for the FPGA pipeline size "
            "request.\nIt is usually caused by an FPGA that doesn't answer at all (e.g. not loaded), or by a "
            "device which doesn't\nproperly propagate data from/to the FPGA.",
            reported);
    }
    m_pipeSizeAttr->Set(pipe, UTlAttrA::Consistency::UpdateAttribute);
    const auto lead = static_cast<int32_t>(m_pipeSizeAttr->Get() + Kx996DigPipeLead);
    *samples = lead;
    *delay = -lead / adcRate - Kx996DigTorStages / torRate;
    return status;
}

DDrSettlingTime TRcDigitizerCntrlLikeKX996::ConfigureForNewSetup(
    const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
    const TRcCalibratorA* calibrator, const TRcZkbusSetup&, const TRcTriggerSetup&, const TRcAcqSetup& acq,
    const TRcBoardDelay& delay)
{
    const double adcRate = conf.GetADCSampleRate();
    if (calibrator != nullptr) {
        const TRcCalAdcIndex index(channel.GetMultiInput(), channel.GetCalImpIndex(), 0,
                                   channel.GetBandWidthLimit(), channel.GetFullScale(Kx996DigCurrent), 0);
        const int32_t adcs = AdcsPerChannel();
        for (int32_t adc = 0; adc < adcs; ++adc) {
            const int32_t number = GetIndex() * adcs + adc;
            const auto position = static_cast<size_t>(adc);
            m_gainDacs[position]->SetVal(
                static_cast<uint32_t>(calibrator->GetCorrADCGain(number, index, adcRate)) << 16);
            if (position < m_relOffsetDacs.size()) {
                m_relOffsetDacs[position]->SetVal(
                    static_cast<uint32_t>(calibrator->GetCorrADCOffset(number, index, adcRate)) << 20);
            }
            m_delayDacs[position]->SetVal(
                static_cast<uint32_t>(calibrator->GetCorrADCDelay(number, 0, adcRate, 0)) << 16);
        }
    }
    uint32_t discard = 0;
    if (tb.GetClockState(Kx996DigCurrent) != MvCkExtStartStop) {
        const int32_t blocks =
            UTlFunc::RoundClip_f64Tos32(adcRate * Kx996DigDiscardTime) / Kx996DigDiscardBlock;
        discard = static_cast<uint32_t>(blocks * Kx996DigDiscardUnit);
    }
    m_discardCounter->SetVal(discard);
    m_tor->ConfigureForNewSetup(channel, luv, tb, conf, acq, delay);
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlLikeKX996::ConfigureForSetupReload()
{
    m_tor->ConfigureForSetupReload();
    return 0;
}

DDrStatus TRcDigitizerCntrlLikeKX996::ReadDescStd(int32_t segment, bool absolute,
                                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                  int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                  int32_t* timeStampHi)
{
    return m_tor->ReadDescStd(segment, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

DDrStatus TRcDigitizerCntrlLikeKX996::ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                                  const TRcInstrStateMachine& stateMachine, int32_t flags,
                                                  int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                                  int32_t* timeStampHi)
{
    return m_tor->ReadDescSeq(device, count, absolute, stateMachine, flags, horPos, fraction, timeStampLo,
                              timeStampHi);
}

DDrStatus TRcDigitizerCntrlLikeKX996::InternalDeviceIO(const DDrLogicDevId&, int32_t registerId,
                                                       uint32_t count, int32_t* data, int32_t readWrite,
                                                       int32_t modifier)
{
    return m_tor->InternalDeviceIO(registerId, count, data, readWrite, modifier);
}

// The memory controller queues its readout registers; they go out at once.
int32_t TRcDigitizerCntrlLikeKX996::PrepareForDataReadout(const TRcBoardReadOptions& options,
                                                          uint32_t firstSegment, int64_t firstSample,
                                                          MvReadType, MvReadDataMode)
{
    const int32_t lead =
        m_tor->PrepareForDataReadout(options, static_cast<int32_t>(firstSegment), firstSample, 0);
    m_control->XListExe(nullptr, true);
    m_readoutStatus = m_control->XListStatus();
    return lead;
}

double TRcDigitizerCntrlLikeKX996::GetFpgaPipeSize() const
{
    return m_pipeSizeAttr->Get();
}
