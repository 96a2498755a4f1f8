#include "TRcChannelCntrlJIB368.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcLUVSetup.h"
#include "TRcChannelSetup.h"
#include "UTlFunc.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t ChannelSettling = 600;
constexpr uint32_t ChannelCPLDWait = 30;
constexpr uint32_t ChannelDacSettling = 600;
constexpr int32_t ChannelAttenuationOffset = 12;
constexpr int32_t ChannelCorrectionAOffset = 20;
constexpr int32_t ChannelCorrectionBOffset = 24;
constexpr int32_t ChannelInterruptOffset = 28;
constexpr MvFixedFS ChannelFirstCorrectedFullScale = 22;
constexpr MvFixedFS ChannelLastCorrectedFullScale = 27;

std::string ChannelPrefix(const TRcChanDesc& chanDesc)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, chanDesc.GetEntry() == 1 ? "Ch%1ld Input B" : "Ch%1ld",
                  static_cast<long>(chanDesc.GetIntChanNbr()));
    return prefix;
}

} // namespace

TRcChannelCntrlJIB368::TRcChannelCntrlJIB368(DDrPartList& list, TRcCalPartList& calPartList,
                                             TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                             TRcCalAdcMap& adcMap, const TRcChanDesc& chanDesc,
                                             HW_Control* control, TRcCalIntTrigMap* sharedTrigCalibration)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc), m_control(control), m_adcMap(&adcMap),
      m_jib(list, calPartList, timers, calDesc, "To Be Done", 0, 0, 0, 0, 0,
            static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + chanDesc.GetIntChanNbr()),
            ChannelPrefix(chanDesc), chanDesc.GetMezzanineAddress(), control, sharedTrigCalibration)
{
    const std::string prefix = ChannelPrefix(chanDesc);
    const char* name = prefix.c_str();
    const int32_t base = chanDesc.GetMezzanineAddress();
    m_attFactorsReg = std::make_unique<HW_Reg32BitRO>(control, name, "Channel Attenuation Factors",
                                                      base + ChannelAttenuationOffset);
    if (IsFrontEnd4()) {
        m_correctionRegA = std::make_unique<HW_Reg32Bit>(control, name, "Flatness Corr Value 50Ohm",
                                                         base + ChannelCorrectionAOffset);
        m_correctionRegB = std::make_unique<HW_Reg32Bit>(control, name, "Flatness Corr Value 1MOhm",
                                                         base + ChannelCorrectionBOffset);
        m_flatnessDacReg = std::make_unique<HW_Reg32BitWO>(control, name, "Flatness Corr DAC",
                                                           base + ChannelCorrectionAOffset);
    } else {
        m_correctionRegA = std::make_unique<HW_Reg32Bit>(control, name, "Flatness Correction",
                                                         base + ChannelCorrectionAOffset);
        m_correctionRegB = std::make_unique<HW_Reg32Bit>(control, name, "Leakage Current Correction",
                                                         base + ChannelCorrectionBOffset);
    }
    m_intStatusReg = std::make_unique<HW_Reg32BitRO>(control, name, "Interrupt Status Register",
                                                     base + ChannelInterruptOffset);
    m_intEnableReg = std::make_unique<HW_Reg32BitWO>(control, name, "Interrupt Enable Register",
                                                     base + ChannelInterruptOffset);
}

TRcChannelCntrlJIB368::~TRcChannelCntrlJIB368() = default;

DDrStatus TRcChannelCntrlJIB368::Power(HW_ListExec&, const PowerState&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrlJIB368::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlJIB368::Reset(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrlJIB368::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrlJIB368::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrlJIB368::AddToLoadLists(HW_Control* control)
{
    m_jib.AddToLoadLists(control);
    if (m_flatnessDacReg) {
        control->AddToList(m_flatnessDacReg.get(), "FullSetup");
    }
}

DDrSettlingTime TRcChannelCntrlJIB368::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                            const TRcChannelSetup& channel,
                                                            const TRcTriggerSetup& trigger,
                                                            const TRcBoardConfA& conf, const TRcCalibratorA*)
{
    DDrSettlingTime settling(ChannelSettling);
    const MvFixedFS fullScale = channel.GetFullScale(UTlVar::Status::Coherent);
    const int32_t impedance = channel.GetImpedance();
    // Until the CPLD was read the attenuator counts as exact.
    const double correction = m_attenuationCorrection > 0.0 ? m_attenuationCorrection : 1.0;
    double attenuation = m_chanDesc.GetAttenuation(fullScale);
    if (impedance != 1 && fullScale >= ChannelFirstCorrectedFullScale &&
        fullScale <= ChannelLastCorrectedFullScale) {
        attenuation *= correction;
    }
    settling |= m_jib.CodeAmpAndTrigger(luv, channel, trigger, conf, m_chanDesc, correction);
    settling |= m_jib.CodeChanCoupl(nullptr, attenuation, channel, conf, m_chanDesc);
    // The calibrated offset correction of this setting moves the DAC the
    // other way; none without a calibration. A file may hold the lowest
    // code, whose opposite is no 32-bit code: it takes the highest.
    const TRcCalibratorOffsetRelAndGain* calibration =
        m_adcMap->Get(TRcCalAdcIndex(channel.GetMultiInput(), channel.GetCalImpIndex(), luv.GetPath(),
                                     channel.GetBandWidthLimit(), fullScale, conf.GetDelayCase()));
    const int32_t deltaOffset = calibration != nullptr
                                    ? UTlFunc::Clip_s64Tos32(-int64_t{
                                          calibration->GetDeltaOffset(m_chanDesc, conf.GetADCSampleRate())})
                                    : 0;
    settling |= m_jib.CodeOffset(nullptr, channel, m_chanDesc, conf, attenuation, deltaOffset);
    if (m_flatnessDacReg) {
        m_flatnessDacReg->SetVal(impedance == 2 || impedance == 4 ? m_correctionValueA : m_correctionValueB);
    }
    return settling;
}

DDrStatus TRcChannelCntrlJIB368::RetrieveCPLDValues()
{
    HW_ListExec list("RetrieveCPLDValues");
    CPLDReads reads{};
    AddCPLDReads(list, reads);
    ::Wait1us(list, ChannelDacSettling,
              " <- Ensure the settling time of the DAC's is elapsed before leaving");
    const DDrStatus status = list.Execute(m_control->GetDevice());
    if (status.GetSeverity() > 1) {
        return status;
    }
    TakeCPLDValues(reads);
    return status;
}

void TRcChannelCntrlJIB368::AddCPLDReads(HW_ListExec& list, CPLDReads& reads)
{
    HW_RegisterA* const registers[6] = {m_attFactorsReg.get(),  m_attFactorsReg.get(), m_correctionRegA.get(),
                                        m_correctionRegB.get(), m_intStatusReg.get(),  m_intStatusReg.get()};
    for (size_t read = 0; read < reads.size(); ++read) {
        ::Read(list, *registers[read], &reads[read]);
        ::Wait1us(list, ChannelCPLDWait);
    }
}

void TRcChannelCntrlJIB368::TakeCPLDValues(const CPLDReads& reads)
{
    const auto code = static_cast<int32_t>((reads[1] >> 16) & 0xFF);
    m_attenuationCorrection = 1.0 + (code - 128) * 0.065 / 128.0;
    m_correctionValueA = reads[3];
    m_correctionValueB = reads[4];
}

int32_t TRcChannelCntrlJIB368::CPLDField(HW_RegisterA* reg, uint32_t shift, uint32_t mask)
{
    uint32_t value = 0;
    if (GetCPLDReg(m_control, reg, &value).GetSeverity() > 1) {
        return -1;
    }
    return static_cast<int32_t>((value >> shift) & mask);
}

int32_t TRcChannelCntrlJIB368::GetCPLDInfo(int32_t item)
{
    switch (item) {
    case 0:
        return CPLDField(m_intStatusReg.get(), 16, 0xFF);
    case 1:
        return CPLDField(m_intStatusReg.get(), 24, 0x1F);
    case 2:
        return CPLDField(m_correctionRegA.get(), 20, 0xFF);
    case 3:
        return IsFrontEnd4() ? -1 : CPLDField(m_correctionRegB.get(), 20, 0xFF);
    case 4:
        return CPLDField(m_attFactorsReg.get(), 16, 0xFF);
    case 5:
        return CPLDField(m_attFactorsReg.get(), 24, 0xFF);
    case 6:
        return IsFrontEnd4() ? CPLDField(m_correctionRegB.get(), 20, 0xFF) : -1;
    default:
        return -1;
    }
}

HW_RegisterA* TRcChannelCntrlJIB368::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    return m_jib.SetRawTrigLevel(level, comparator);
}

DDrStatus TRcChannelCntrlJIB368::SwitchToSafe1MOhm()
{
    return m_jib.SwitchToSafe1MOhm();
}

DDrStatus TRcChannelCntrlJIB368::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                              MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                              int32_t b, int32_t comparator, int32_t trigCoupling,
                                              int32_t* outLong, double* outDouble)
{
    return TestCalParamOfSetup(m_chanDesc.GetDigSetupUserP(), conf, param, fullScale, bwLimit, a, b,
                               comparator, trigCoupling, outLong, outDouble);
}

DDrStatus TRcChannelCntrlJIB368::TestCalParamOfSetup(const TRcChannelSetup* userSetup,
                                                     const TRcChanConf& conf, const MvCalParam& param,
                                                     MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                                     int32_t b, int32_t comparator, int32_t trigCoupling,
                                                     int32_t* outLong, double* outDouble)
{
    return m_jib.TestCalParam(conf, param, fullScale, bwLimit, a, b, comparator, trigCoupling, outLong,
                              outDouble, userSetup);
}

void TRcChannelCntrlJIB368::CalCsvOutput(const TRcLUVSetup& luv, UTlLogFile& logFile)
{
    m_adcMap->CalCsvOutput(luv, logFile);
}
