#include "TRcChannelCntrl1MOhmCompact.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalIbiasMap.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"

#include <algorithm>
#include <cstdio>
#include <string>

const char* const TRcChannelCntrl1MOhmCompact::s_afactorIniString[NbrIniChannels * NbrConstants] = {
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTLOZ_1=",    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTLOZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTLOZ_100=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTHIZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTHIZ_10=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_ATTHIZ_100=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_FLATHIZ_1=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_FLATHIZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH0_FLATHIZ_100=", "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTLOZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTLOZ_10=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTLOZ_100=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTHIZ_1=",    "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTHIZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_ATTHIZ_100=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_FLATHIZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_FLATHIZ_10=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH1_FLATHIZ_100=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTLOZ_1=",    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTLOZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTLOZ_100=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTHIZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTHIZ_10=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_ATTHIZ_100=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_FLATHIZ_1=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_FLATHIZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH2_FLATHIZ_100=", "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTLOZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTLOZ_10=",   "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTLOZ_100=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTHIZ_1=",    "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTHIZ_10=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_ATTHIZ_100=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_FLATHIZ_1=",
    "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_FLATHIZ_10=",  "TRCCHANNELCNTRL1MOHMCOMPACT_CH3_FLATHIZ_100=",
};

namespace {

constexpr int32_t CompactHiZFactorsOffset = 8;
constexpr int32_t CompactLoZFactorsOffset = 12;
constexpr int32_t CompactFlatnessOffset = 20;
constexpr int32_t CompactLeakageOffset = 24;
constexpr int32_t CompactStatusOffset = 28;
constexpr uint32_t CompactSelectorWait = 100;
constexpr uint32_t CompactIdentityWait = 30;
constexpr uint32_t CompactSettling = 10000;
constexpr uint32_t CompactSettlingFrontEnd12 = 500;
constexpr uint32_t CompactOffsetChangeSettling = 20000;
constexpr TRcChanDesc::FrontEndType CompactFrontEnd8 = 8;
constexpr TRcChanDesc::FrontEndType CompactFrontEnd12 = 12;
constexpr int32_t CompactLeakageCodes = 4096;
constexpr uint32_t CompactLeakageHighest = 0xFFF0000;
constexpr uint32_t CompactLeakageUncalibrated = 0x3FF0000;

std::string CompactPrefix(const TRcChanDesc& chanDesc)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, chanDesc.GetEntry() == 1 ? "Ch%1ld Input B" : "Ch%1ld",
                  static_cast<long>(chanDesc.GetIntChanNbr()));
    return prefix;
}

int32_t CompactAttenuatorIndex(double attenuation)
{
    return attenuation > 90.0 ? 2 : attenuation > 9.0 ? 1 : 0;
}

uint32_t CompactLeakageValue(int32_t code)
{
    if (code < 0) {
        return 0;
    }
    return code < CompactLeakageCodes ? static_cast<uint32_t>(code) << 16 : CompactLeakageHighest;
}

} // namespace

TRcChannelCntrl1MOhmCompact::TRcChannelCntrl1MOhmCompact(DDrPartList& list, TRcCalPartList& calPartList,
                                                         TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                         TRcCalAdcMap& adcMap, TRcCalIbiasMap& ibiasMap,
                                                         const UTlIniFile& ini, const TRcChanDesc& chanDesc,
                                                         HW_Control* control)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc), m_ini(&ini), m_control(control),
      m_adcMap(&adcMap), m_ibiasMap(&ibiasMap),
      m_jib(list, calPartList, timers, calDesc, "To Be Done", 0, 0, 0, 0, 0,
            static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + chanDesc.GetIntChanNbr()),
            CompactPrefix(chanDesc), chanDesc.GetMezzanineAddress(), control)
{
    const std::string prefix = CompactPrefix(chanDesc);
    const char* name = prefix.c_str();
    const int32_t base = chanDesc.GetMezzanineAddress();
    m_loZFactorsReg = std::make_unique<HW_Reg32BitRO>(control, name, "Channel Attenuation Factors LoZ",
                                                      base + CompactLoZFactorsOffset);
    m_hiZFactorsReg = std::make_unique<HW_Reg32BitRO>(control, name, "Channel Attenuation Factors HiZ",
                                                      base + CompactHiZFactorsOffset);
    m_hiZFlatnessReg = std::make_unique<HW_Reg32BitRO>(control, name, "Flatness Corr Value HiZ",
                                                       base + CompactFlatnessOffset);
    m_flatnessDacReg =
        std::make_unique<HW_Reg32BitWO>(control, name, "Flatness Corr DAC", base + CompactFlatnessOffset);
    m_leakageDacReg =
        std::make_unique<HW_Reg32BitWO>(control, name, "Leakage Corr DAC", base + CompactLeakageOffset);
    m_statusReg = std::make_unique<HW_Reg32BitRO>(control, name, "Interrupt Status And Id Register",
                                                  base + CompactStatusOffset);
    m_selectorReg =
        std::make_unique<HW_Reg32BitWO>(control, name, "Constants 'Div' Select", base + CompactStatusOffset);
}

TRcChannelCntrl1MOhmCompact::~TRcChannelCntrl1MOhmCompact() = default;

const HW_RegisterA& TRcChannelCntrl1MOhmCompact::GetFlatnessDac() const
{
    return *m_flatnessDacReg;
}

const HW_RegisterA& TRcChannelCntrl1MOhmCompact::GetLeakageDac() const
{
    return *m_leakageDacReg;
}

DDrStatus TRcChannelCntrl1MOhmCompact::Power(HW_ListExec&, const PowerState&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrl1MOhmCompact::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrl1MOhmCompact::Reset(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrl1MOhmCompact::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcChannelCntrl1MOhmCompact::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrl1MOhmCompact::AddToLoadLists(HW_Control* control)
{
    m_jib.AddToLoadLists(control);
    control->AddToList(m_flatnessDacReg.get(), "FullSetup");
    control->AddToList(m_leakageDacReg.get(), "FullSetup");
}

const char* TRcChannelCntrl1MOhmCompact::IniKey(int32_t kind, int32_t attenuator) const
{
    const int32_t channel = m_chanDesc.GetIntChanNbr();
    if (channel < 0 || channel >= NbrIniChannels) {
        return nullptr;
    }
    return s_afactorIniString[channel * NbrConstants + kind * NbrAttenuators + attenuator];
}

int32_t TRcChannelCntrl1MOhmCompact::GetConstantsFromCPLDOrIniFile(const StoredValues& kind,
                                                                   const Attenuator& attenuator)
{
    int32_t value = 0;
    ReadConstant(kind, attenuator, value);
    return value;
}

// A refused selector write would leave the CPLD answering another
// attenuator's constant, and a refused read answers none: either leaves the
// value as it was, unless the ini file gives it.
DDrStatus TRcChannelCntrl1MOhmCompact::ReadConstant(StoredValues kind, Attenuator attenuator, int32_t& value)
{
    m_control->XListClr();
    m_control->XListAdd(*m_selectorReg, HW_Control::WriteDev, static_cast<uint32_t>(attenuator) << 16);
    m_control->XListAdd(*m_selectorReg, HW_Control::Wait1us, CompactSelectorWait);
    m_control->XListExe(nullptr, true);
    DDrStatus status = m_control->XListStatus();
    if (status.GetSeverity() <= 1) {
        HW_RegisterA* const reg = kind == HiZFlatness  ? m_hiZFlatnessReg.get()
                                  : kind == LoZFactors ? m_loZFactorsReg.get()
                                                       : m_hiZFactorsReg.get();
        uint32_t word = 0;
        status.KeepWorse(GetCPLDReg(m_control, reg, &word));
        if (status.GetSeverity() <= 1) {
            value = static_cast<int32_t>(kind == HiZFlatness ? word >> 16 : (word >> 16) & 0xFF);
        }
    }
    if (const char* key = IniKey(kind, attenuator); key != nullptr) {
        m_ini->GetValueAsLong(key, value);
    }
    return status;
}

// The constant is the CPLD's byte or the ini file's number as written: the
// offset from 128 is taken in reals, where a number near the lowest one
// cannot wrap round.
double TRcChannelCntrl1MOhmCompact::AttenuationFactor(int32_t constant)
{
    return ((static_cast<double>(constant) - 128.0) * 0.065 / 128.0 + 1.0) * 1.1;
}

DDrStatus TRcChannelCntrl1MOhmCompact::RetrieveCPLDValues()
{
    DDrStatus constants;
    for (int32_t kind = 0; kind < NbrStoredValues; ++kind) {
        for (int32_t attenuator = 0; attenuator < NbrAttenuators; ++attenuator) {
            const size_t index = static_cast<size_t>(kind * NbrAttenuators + attenuator);
            constants.KeepWorse(ReadConstant(static_cast<StoredValues>(kind),
                                             static_cast<Attenuator>(attenuator), m_constants[index]));
            m_factors[index] = kind == HiZFlatness ? -1.0 : AttenuationFactor(m_constants[index]);
        }
    }
    HW_ListExec list("RetrieveCPLDValues");
    uint32_t identity = 0;
    ::Read(list, *m_statusReg, &identity);
    ::Wait1us(list, CompactIdentityWait);
    ::Read(list, *m_statusReg, &identity);
    ::Wait1us(list, CompactIdentityWait);
    DDrStatus status = list.Execute(m_control->GetDevice());
    // An identity the module refused to give was never read: the one read
    // before stays.
    if (status.GetSeverity() < 2) {
        m_frontEndIdentity = identity >> 16;
    }
    status.KeepWorse(constants);
    return status;
}

int32_t TRcChannelCntrl1MOhmCompact::GetCPLDInfo(int32_t item)
{
    // Items 7 to 14: LoZ x1 and x10, HiZ x1 to x100, flatness x1 to x100.
    static constexpr struct
    {
        StoredValues kind;
        Attenuator attenuator;
    } constants[] = {{LoZFactors, Attenuator1},   {LoZFactors, Attenuator10},  {HiZFactors, Attenuator1},
                     {HiZFactors, Attenuator10},  {HiZFactors, Attenuator100}, {HiZFlatness, Attenuator1},
                     {HiZFlatness, Attenuator10}, {HiZFlatness, Attenuator100}};
    constexpr int32_t firstConstantItem = 7;
    if (item == 0 || item == 1) {
        uint32_t value = 0;
        if (GetCPLDReg(m_control, m_statusReg.get(), &value).GetSeverity() > 1) {
            return -1;
        }
        return static_cast<int32_t>(item == 0 ? (value >> 16) & 0xFF : (value >> 24) & 0x1F);
    }
    const int32_t slot = item - firstConstantItem;
    if (slot < 0 || slot >= static_cast<int32_t>(std::size(constants))) {
        return -1;
    }
    // A constant the module refused to give, and no ini key gives, has no
    // value to answer.
    int32_t value = -1;
    ReadConstant(constants[slot].kind, constants[slot].attenuator, value);
    return value;
}

DDrSettlingTime TRcChannelCntrl1MOhmCompact::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                                  const TRcChannelSetup& channel,
                                                                  const TRcTriggerSetup& trigger,
                                                                  const TRcBoardConfA& conf,
                                                                  const TRcCalibratorA*)
{
    DDrSettlingTime settling(m_chanDesc.GetFrontEndType() == CompactFrontEnd12 ? CompactSettlingFrontEnd12
                                                                               : CompactSettling);
    const MvFixedFS fullScale = channel.GetFullScale(UTlVar::Status::Coherent);
    const MvBandWidthLimit bwLimit = channel.GetBandWidthLimit();
    const int32_t input = channel.GetMultiInput();
    const MvCalImpIndex impIndex = channel.GetCalImpIndex();
    const int32_t attenuator = CompactAttenuatorIndex(m_chanDesc.GetAttenuation(fullScale));
    double factor = m_chanDesc.GetAttenuation(fullScale) *
                    m_factors[static_cast<size_t>(NbrAttenuators * (impIndex == 1 ? 1 : 0) + attenuator)];
    settling |= m_jib.CodeAmpAndTrigger(luv, channel, trigger, conf, m_chanDesc, 1.0);
    settling |= m_jib.CodeChanCoupl(nullptr, factor, channel, conf, m_chanDesc);

    const double rate = conf.GetADCSampleRate();
    const TRcCalAdcIndex index(input, impIndex, luv.GetPath(), bwLimit, fullScale, conf.GetDelayCase());
    const TRcCalibratorOffsetRelAndGain* offsetEntry = m_adcMap->Get(index);
    // A file may hold the lowest code, whose opposite is no 32-bit code: it
    // takes the highest, whose opposite is again a code.
    int32_t delta = offsetEntry != nullptr
                        ? UTlFunc::Clip_s64Tos32(-int64_t{offsetEntry->GetDeltaOffset(m_chanDesc, rate)})
                        : 0;
    // The 1 MOhm path inverts the offset.
    if (impIndex == 1) {
        factor = -factor;
        delta = -delta;
    }
    settling |= m_jib.CodeOffset(nullptr, channel, m_chanDesc, conf, factor, delta);

    const int32_t flatness = m_constants[static_cast<size_t>(NbrAttenuators * HiZFlatness + attenuator)];
    m_flatnessDacReg->SetVal(static_cast<uint32_t>(std::clamp(flatness, 0, 0xFFFF)) << 16);
    const TRcCalibratorIBias* ibias = m_ibiasMap->Get(index);
    m_leakageDacReg->SetVal(ibias != nullptr ? CompactLeakageValue(ibias->GetIBiasCorrDac(m_chanDesc, rate))
                                             : CompactLeakageUncalibrated);

    if (m_chanDesc.GetFrontEndType() != CompactFrontEnd8 && impIndex == 1 && m_jib.GetIsOffsetChanged()) {
        settling |= CompactOffsetChangeSettling;
    }
    return settling;
}

HW_RegisterA* TRcChannelCntrl1MOhmCompact::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    return m_jib.SetRawTrigLevel(level, comparator);
}

DDrStatus TRcChannelCntrl1MOhmCompact::SwitchToSafe1MOhm()
{
    return m_jib.SwitchToSafe1MOhm();
}

DDrStatus TRcChannelCntrl1MOhmCompact::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                                    MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                                    int32_t b, int32_t comparator, int32_t trigCoupling,
                                                    int32_t* outLong, double* outDouble)
{
    return m_jib.TestCalParam(conf, param, fullScale, bwLimit, a, b, comparator, trigCoupling, outLong,
                              outDouble, m_chanDesc.GetDigSetupUserP());
}
