#include "TRcBoardConfBrisa.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcChanDesc.h"
#include "TRcDescBrisa.h"
#include "TRcFEN863.h"
#include "TRcLUVSetup.h"
#include "TRcTOR166.h"
#include "TRcTbSetupFine.h"
#include "TRcTriggerSetup.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr UTlVar::Status ConfBrisaCoherent = UTlVar::Status::Coherent;
constexpr UTlAttrA::Consistency ConfBrisaUpdate = UTlAttrA::Consistency::UpdateAttribute;
constexpr double ConfBrisaDelayLimit = 1e8;
constexpr double ConfBrisaTriggerOffset = 2.5e-10;
constexpr double ConfBrisaHoldOffClock = 2e9;
constexpr int32_t ConfBrisaStartStopFlags = 5;

void ConfBrisaInitDelay(UTlAttrCoherentDouble& attribute)
{
    attribute.Init(0.0, -ConfBrisaDelayLimit, ConfBrisaDelayLimit);
}

} // namespace

TRcBoardConfBrisa::TRcBoardConfBrisa(const TRcDescBrisa& desc, const UTlIniFile&, UTlAttrList& attrList)
    : TRcBoardConfFineTB(attrList), m_desc(desc),
      m_masterADCsampRate(0.0, "m_masterADCsampRate", MvAttrAccessReadOnly, MvAttrCategoryInternal,
                          MvAttrVisibilityPrivate, 0, "adcSampRate"),
      m_deltaDelayMeasured("m_deltaDelayMeasured", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                           MvAttrVisibilityPrivate, 0, "m_deltaDelayMeasured"),
      m_deltaDelayHardLong("m_deltaDelayHardLong", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                           MvAttrVisibilityPrivate, 0, "m_deltaDelayHardLong"),
      m_deltaDelayHardShort("m_deltaDelayHardShort", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                            MvAttrVisibilityPrivate, 0, "m_deltaDelayHardShort"),
      m_deltaDelaySoft("m_deltaDelaySoft", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                       MvAttrVisibilityPrivate, 0, "m_deltaDelaySoft")
{
    for (UTlAttrCoherentDouble* delay :
         {&m_deltaDelayMeasured, &m_deltaDelayHardShort, &m_deltaDelayHardLong, &m_deltaDelaySoft}) {
        ConfBrisaInitDelay(*delay);
    }
    // All or nothing: no destructor runs for a configuration whose
    // construction threw.
    GetAttrList().AddAttributes(std::array<UTlAttrA*, 5>{&m_deltaDelayMeasured, &m_deltaDelayHardShort,
                                                         &m_deltaDelayHardLong, &m_deltaDelaySoft,
                                                         &m_masterADCsampRate});
}

TRcBoardConfBrisa::~TRcBoardConfBrisa()
{
    for (UTlAttrA* attribute :
         std::initializer_list<UTlAttrA*>{&m_deltaDelayMeasured, &m_deltaDelayHardShort,
                                          &m_deltaDelayHardLong, &m_deltaDelaySoft, &m_masterADCsampRate}) {
        GetAttrList().RemoveAttribute(attribute);
    }
}

int32_t TRcBoardConfBrisa::GetTorTDCSynchro() const
{
    return HasCalFlag(MvCalCalibrateTDC) ? GetCalSynchroBits() : m_tdcSynchro;
}

double TRcBoardConfBrisa::GetDeltaDelayHardwareLong() const
{
    return m_deltaDelayHardLong.Get(ConfBrisaCoherent);
}

double TRcBoardConfBrisa::GetDeltaDelayHardwareShort() const
{
    return m_deltaDelayHardShort.Get(ConfBrisaCoherent);
}

double TRcBoardConfBrisa::GetDeltaDelaySoftware() const
{
    return m_deltaDelaySoft.Get(ConfBrisaCoherent);
}

bool TRcBoardConfBrisa::HasExternalMemory(const TRcDescBoardA::AcqMode&,
                                          const TRcDescBoardA::AcqModeFlag&) const
{
    return m_desc.HasMemoryOption();
}

DDrStatus TRcBoardConfBrisa::RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup,
                                            int32_t banks, int32_t segments, double maxInterChannelDelay,
                                            const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                                            uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                            uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    TRcTOR166::RealNbrSamples(nominalSamples, sampInterval, acqGroup, banks, segments, maxInterChannelDelay,
                              m_desc, memoryUsage, nbrGroups, realNbrSamples, nbrStopGroups,
                              nbrReservedGroups, maxNomSamples);
    return DDrStatus();
}

TRcExtCkScale TRcBoardConfBrisa::GetExtCkScale(const MvCombineFactor& factor, int32_t index) const
{
    const std::vector<TRcExtCkScale>& list = m_desc.GetExtCkScale(factor);
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        return TRcExtCkScale{-1.0, -1, -1, -1, -1, -1, -1, -98, false, 0};
    }
    return list[static_cast<size_t>(index)];
}

void TRcBoardConfBrisa::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus)
{
    m_isCalibrationConfig = isCalibration;
}

void TRcBoardConfBrisa::SetMeasuredDeltaDelay(double delay)
{
    m_deltaDelayMeasured.Set(delay, ConfBrisaUpdate);
}

void TRcBoardConfBrisa::SetDeltaDelay(double delay)
{
    const double rate = GetADCSampleRate();
    double hardLong = 0.0;
    double hardShort = 0.0;
    double soft = 0.0;
    if (rate != 0.0 && std::isfinite(rate) && std::isfinite(delay)) {
        const int32_t signals = m_signalsPerTor > 0 ? m_signalsPerTor : 1;
        const double k = static_cast<double>(4 / signals);
        const double coarse = std::floor(rate * delay);
        const double fine = std::floor((delay - coarse / rate) * k * rate);
        hardLong = std::clamp(coarse, -64.0, 63.0) / rate;
        hardShort = fine / (k * rate);
        soft = delay - hardLong - hardShort;
    }
    m_deltaDelayHardLong.Set(hardLong, ConfBrisaUpdate);
    m_deltaDelayHardShort.Set(hardShort, ConfBrisaUpdate);
    m_deltaDelaySoft.Set(soft, ConfBrisaUpdate);
}

DDrStatus TRcBoardConfBrisa::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                              const TRcTriggerSetup& triggerSetup,
                                              const TRcAcqSetup& acqSetup)
{
    m_interleaveFactor = -1;
    const MvCkState clock = tbSetup.GetClockState(ConfBrisaCoherent);
    const auto* fine = dynamic_cast<const TRcTbSetupFine*>(&tbSetup);
    if ((clock == MvCkInternal || clock == MvCkExtRef10MHz) && fine != nullptr) {
        const TRcVcoSetting vco = fine->GetVCOSettings();
        m_masterADCsampRate.Set(fine->GetIntCkADCSampleRate(), ConfBrisaUpdate);
        m_interleaveFactor = vco.scale.interleave;
        m_torSparser = vco.scale.sparserBin;
        m_vcoDivider = vco.scale.vcoDivider;
        m_delayCase = vco.scale.reserved1;
        m_tStampPeriod = 16.0 * (vco.scale.vcoDivider + 1) / (vco.scale.pllFreq - vco.vcoSteps * vco.vcoStep);
    } else if (clock == MvCkExtContinuous) {
        const TRcExtCkScale entry = GetExtCkScale(tbSetup.GetCombineFactor(ConfBrisaCoherent),
                                                  tbSetup.GetExtClkSampIndex(ConfBrisaCoherent));
        m_interleaveFactor = entry.reserved3;
        m_torSparser = entry.binExponent;
        m_vcoDivider = entry.reserved2;
        m_delayCase = entry.reserved4;
        const double rate =
            m_interleaveFactor > 0
                ? std::ldexp(tbSetup.GetExtCkSampFreq(ConfBrisaCoherent) / m_interleaveFactor, m_torSparser)
                : 0.0;
        m_masterADCsampRate.Set(rate, ConfBrisaUpdate);
        m_tStampPeriod = 32.0 / tbSetup.GetExtClkRefFreq(ConfBrisaCoherent);
    } else if (clock == MvCkExtStartStop && fine != nullptr) {
        m_masterADCsampRate.Set(fine->GetIntCkADCSampleRate(), ConfBrisaUpdate);
        m_interleaveFactor = 1;
        m_torSparser = 0;
        m_tStampPeriod = 0.0;
        m_vcoDivider = 0;
        m_delayCase = 1;
    }
    if (m_isCalibrationConfig) {
        m_torSparser = 0;
    }
    m_tdcSynchro = 0;
    int32_t converters = 0;
    luvSetup.GetChannelCombination(&converters, nullptr);
    m_signalsPerTor = converters == 1 ? 2 : 1;
    const double measured = m_deltaDelayMeasured.Get(ConfBrisaCoherent);
    SetDeltaDelay(measured != 0.0 ? triggerSetup.GetSourcesTrigDelay() +
                                        (measured + ConfBrisaTriggerOffset + triggerSetup.GetZkbusTrigDelay())
                                  : 0.0);
    TRcTOR166::CalcPrePostTrigger(tbSetup, luvSetup, acqSetup, m_desc, m_deltaDelaySoft, m_preTrig,
                                  m_postTrig, m_segmentDepth);
    m_useTdc = clock == MvCkInternal || clock == MvCkExtContinuous || clock == MvCkExtRef10MHz;
    SetIsValid();
    return DDrStatus();
}

TRcChanConf TRcBoardConfBrisa::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                           const TRcChanDesc& chanDesc) const
{
    TRcChanConf conf;
    conf.path = luvSetup.GetPath();
    conf.sampleRate = 1.0 / tbSetup.GetSampInterval(ConfBrisaCoherent);
    conf.adcSampleRate = GetADCSampleRate();
    conf.intChan = chanDesc.GetIntChanNbr();
    conf.userChan = chanDesc.GetUserChanNbr();
    conf.delayCase = 0;
    std::fill(std::begin(conf.adcPosOnBoard), std::end(conf.adcPosOnBoard), -1);
    std::fill(std::begin(conf.adcPosInTrace), std::end(conf.adcPosInTrace), -1);
    std::fill(std::begin(conf.adcTor), std::end(conf.adcTor), -1);
    for (auto& inputs : conf.adcTorData) {
        std::fill(std::begin(inputs), std::end(inputs), -1);
    }
    const int32_t p = chanDesc.GetPhysicalPosition();
    const auto core = [&conf](int32_t index, int32_t onBoard, int32_t inTrace,
                              std::initializer_list<int32_t> inputs) {
        conf.adcPosOnBoard[index] = onBoard;
        conf.adcPosInTrace[index] = inTrace;
        conf.adcTor[index] = static_cast<int32_t>(inputs.size());
        int32_t slot = 0;
        for (const int32_t input : inputs) {
            conf.adcTorData[index][slot++] = input;
        }
    };
    if (conf.path == 0) {
        if (m_interleaveFactor == 1) {
            conf.nbrAdc = 1;
            conf.nbrTor = 2;
            core(0, 2 * p, 0, {p, p + 1});
        } else if (m_interleaveFactor == 2) {
            conf.nbrAdc = 2;
            conf.nbrTor = 2;
            core(0, 2 * p, 0, {p});
            core(1, 2 * p + 1, 1, {p + 1});
        } else {
            return conf;
        }
        conf.delayCase = m_delayCase;
        return conf;
    }
    if (conf.path < 0 || conf.path > 2 || conf.userChan != conf.path) {
        return conf;
    }
    if (m_interleaveFactor == 1) {
        conf.nbrAdc = 1;
        conf.nbrTor = 4;
        core(0, 0, 0, {0, 1, 2, 3});
    } else if (m_interleaveFactor == 2) {
        conf.nbrAdc = 2;
        conf.nbrTor = 4;
        core(0, 0, 0, {0, 1});
        core(1, 1, 1, {2, 3});
    } else if (m_interleaveFactor == 4) {
        conf.nbrAdc = 4;
        conf.nbrTor = 4;
        core(0, 0, 0, {0});
        core(1, 1, 2, {2});
        core(2, 2, 1, {1});
        core(3, 3, 3, {3});
    }
    conf.delayCase = m_delayCase;
    return conf;
}

double TRcBoardConfBrisa::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                                     const TRcAcqSetup& acqSetup) const
{
    const auto* fine = dynamic_cast<const TRcTbSetupFine*>(&tbSetup);
    const bool halve = fine != nullptr && fine->GetVCOSettings().scale.adcClockMode == 1 &&
                       acqSetup.GetAcqModeFlags(ConfBrisaCoherent) == ConfBrisaStartStopFlags;
    const MvCkState clock = tbSetup.GetClockState(ConfBrisaCoherent);
    const bool external = clock == MvCkExtContinuous || clock == MvCkExtStartStop;
    return TRcFEN863::GetHoldoffRes(halve, external, tbSetup.GetExtInputFreq(ConfBrisaCoherent),
                                    ConfBrisaHoldOffClock, false);
}
