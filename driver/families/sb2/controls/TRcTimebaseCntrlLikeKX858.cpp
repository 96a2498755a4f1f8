#include "TRcTimebaseCntrlLikeKX858.h"

#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalPartList.h"
#include "TRcCalibratorDelay.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcPLL_ADF4106.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UTlVar::Status TbKx858Current = UTlVar::Status::Coherent;
constexpr uint32_t TbKx858StopSsrWord = 0x800000;
constexpr uint32_t TbKx858MezzIOClockWord = 0x10000000;
constexpr uint32_t TbKx858WriteBankFailed = 0xFFFFFFFF;
constexpr uint32_t TbKx858WriteBankFlag = 0x80000000;
constexpr double TbKx858ZkbusTrigDelay = 1.1;
constexpr double TbKx858FixedTimePerBin = 2.768e-11;
constexpr int32_t TbKx858FixedBinCalType = 6;
constexpr double TbKx858ThresholdSlope = 0.042667;
constexpr double TbKx858ThresholdOrigin = 128.0;
constexpr double TbKx858MaxThreshold = 255.0;
constexpr uint32_t TbKx858ThresholdShift = 20;
constexpr int32_t TbKx858TrigTypeShared = 1;
constexpr int32_t TbKx858TrigTypeFirstSource = 3;
constexpr int32_t TbKx858TbTypeFixedNames = 6;
constexpr int32_t TbKx858TbTypeNoAdcDelays = 8;
constexpr int32_t TbKx858TbTypeTac16 = 11;
constexpr int32_t TbKx858TbTypeVcoInput = 12;
constexpr int32_t TbKx858BoardTypeGLT = 1;
constexpr int32_t TbKx858BoardTypeGenerator = -9;
constexpr int32_t TbKx858CombinationPaired = 11;
constexpr int32_t TbKx858HoldOffByEvents = 1;
constexpr int32_t TbKx858MezzIOClockA = 1;
constexpr int32_t TbKx858MezzIOClockB = 2;

DDrBoardId TbKx858Board(const HW_Control* control)
{
    return DDrBoardId(static_cast<uint32_t>(control != nullptr ? control->GetBoardId() : 0));
}

} // namespace

TRcTimebaseCntrlLikeKX858::TRcTimebaseCntrlLikeKX858(DDrPartList& parts, TRcCalPartList& calParts,
                                                     const TRcCalTimers& timers,
                                                     const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap,
                                                     UTlAttrList& attrList, const TRcDesc& desc,
                                                     HW_Control* control, const UTlIniFile& ini)
    : TRcTimebaseCntrlA(desc, control, ini), m_desc(desc),
      m_fen863(attrList, parts, timers, calDesc, control,
               desc.GetTimebaseType() != TbKx858TbTypeFixedNames ? 1 : 0, "FEN863", Fen863Base,
               static_cast<uint32_t>(desc.GetNbrOfADCsPerChannel() * desc.GetNbrOfDigChannels() +
                                     desc.GetNbrOfGenChannels()),
               true,
               desc.GetBoardType() == TbKx858BoardTypeGLT ||
                   desc.GetBoardType() == TbKx858BoardTypeGenerator),
      m_delayMap(delayMap), m_pll(std::make_unique<TRcPLL_ADF4106>(control, PllAddress)),
      m_extClockLevel(
          std::make_unique<HW_Reg32BitWO>(control, "External Clock Level",
                                          desc.GetTriggerType() == TbKx858TrigTypeShared ||
                                                  desc.GetTriggerType() == TbKx858TrigTypeFirstSource
                                              ? ExtClockLevelAddress
                                              : ExtClockLevelAltAddress)),
      m_ssrNumBank(std::make_unique<HW_Reg32Bit>(control, "SSR NumBank", SsrNumBankAddress)),
      m_ssrNSegPerBank(std::make_unique<HW_Reg32Bit>(control, "SSR NSegPerBank", SsrNSegPerBankAddress)),
      m_ssrWrBNum(std::make_unique<HW_Reg32BitRO>(control, "SSR WrBNum", SsrWrBNumAddress)),
      m_ssrRdBNum(std::make_unique<HW_Reg32Bit>(control, "SSR RdBNum", SsrRdBNumAddress)),
      m_mainControl13(
          std::make_unique<HW_Reg32Bit>(control, "Main Control Register 13", MainControl13Address))
{
    calParts.Add(&m_fen863);
}

TRcTimebaseCntrlLikeKX858::~TRcTimebaseCntrlLikeKX858() = default;

void TRcTimebaseCntrlLikeKX858::AddToLoadLists(HW_Control* control)
{
    m_fen863.AddToLoadLists(control);
    for (HW_RegisterA* reg :
         {static_cast<HW_RegisterA*>(m_extClockLevel.get()), static_cast<HW_RegisterA*>(m_ssrNumBank.get()),
          static_cast<HW_RegisterA*>(m_ssrNSegPerBank.get()), static_cast<HW_RegisterA*>(m_ssrRdBNum.get()),
          static_cast<HW_RegisterA*>(m_mainControl13.get())})
        control->AddToList(reg, "FullSetup");
    control->AddToList(m_ssrRdBNum.get(), "SSRReadBank");
    control->AddToList(m_ssrWrBNum.get(), "SSRWriteBank");
    control->AddToList(m_mainControl13.get(), "ResetForStopSSR");
    TRcTimebaseCntrlA::AddToLoadLists(control);
}

void TRcTimebaseCntrlLikeKX858::ConfigureForReset(const ResetType& type)
{
    if (type == ResetStopSsr)
        m_mainControl13->SetVal(TbKx858StopSsrWord);
    TRcTimebaseCntrlA::ConfigureForReset(type);
}

DDrSettlingTime TRcTimebaseCntrlLikeKX858::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup)
{
    const DDrSettlingTime settling = TRcTimebaseCntrlA::ConfigureForInit(list, setup);
    m_pll->Init(list);
    m_fen863.Init(list);
    return settling;
}

uint32_t TRcTimebaseCntrlLikeKX858::CodeThreshold(const TRcInstrSetup& setup) const
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const double volts = tb != nullptr ? tb->GetExtClkThreshold(TbKx858Current) : 0.0;
    const double code =
        std::clamp(std::trunc(1000.0 * volts * TbKx858ThresholdSlope + TbKx858ThresholdOrigin), 0.0,
                   TbKx858MaxThreshold);
    return static_cast<uint32_t>(code) << TbKx858ThresholdShift;
}

DDrSettlingTime TRcTimebaseCntrlLikeKX858::CodeAdcDelays(HW_ListExec* list, const TRcInstrSetup& setup,
                                                         const TRcBoardConfA& conf)
{
    int32_t delays[TRcFEN863::NbrAdcDelays] = {};
    const TRcCalibratorDelay* cell =
        m_delayMap.Get(TRcCalDelayIndex(setup.GetLUVSetup().GetPath(), conf.GetDelayCase()));
    for (int32_t adc = 0; adc < TRcFEN863::NbrAdcDelays && cell != nullptr; ++adc)
        delays[adc] = cell->GetCorrDelay(adc, conf.GetADCSampleRate());
    return m_fen863.CodeAdcDelay(list, delays, TRcFEN863::NbrAdcDelays);
}

DDrSettlingTime TRcTimebaseCntrlLikeKX858::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                                const TRcBoardConfA& conf,
                                                                const TRcCalibratorA* calibrator,
                                                                RequiredOperation* required)
{
    const DDrBoardId board = TbKx858Board(m_control);
    const TRcTbSetup* tb = setup.GetTbSetup();
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
    const TRcSupportSetup* support = setup.GetSupportSetup(board);
    const bool startOnTrig = setup.GetAcqSetup().GetStartOnTrig(TbKx858Current);
    const bool onZkbus = zkbus != nullptr && zkbus->IsAnZKBUS();
    const int32_t timebaseType = m_desc.GetTimebaseType();

    DDrSettlingTime settling = GetMinimalSettlingTime();
    CodeMainControl1(list, setup, conf);
    settling |= CodeMainControl4(list, setup, conf, 1);
    settling |= m_fen863.CodeMainCntrl(list, conf);
    const bool holdOff = (tb != nullptr && tb->GetTrigHoldByTimeValue() != 0.0) ||
                         setup.GetTrigSetup().GetTrigHoldType() == TbKx858HoldOffByEvents;
    settling |= m_fen863.CodePowerCntrl(list, startOnTrig, onZkbus, holdOff);
    settling |= m_fen863.CodeClockSelCntrl(
        list, tb != nullptr ? tb->GetClockState(TbKx858Current) : MvCkInternal,
        support != nullptr && support->GetSystemBus10MHz(),
        tb != nullptr ? tb->GetExtInputFreq(TbKx858Current) : 0.0, startOnTrig, conf.GetVco_div4() == 1,
        false, timebaseType == TbKx858TbTypeVcoInput ? 1 : 0,
        m_desc.GetChanCombination() == TbKx858CombinationPaired);
    settling |= m_fen863.CodeDelayCntrl(list, startOnTrig, zkbus != nullptr ? zkbus->GetZKBus2CkDelay() : 0,
                                        onZkbus, zkbus != nullptr && zkbus->IsAClockSlave());
    settling |= m_fen863.CodeClockDistrib(list, conf.GetFenOutputMode(), m_desc.GetChanCombination());
    if (timebaseType != TbKx858TbTypeNoAdcDelays)
        settling |= CodeAdcDelays(list, setup, conf);
    settling |= m_fen863.CodeTrigAndTac_Digitizers(
        list, m_desc.GetTriggerType() == TbKx858TrigTypeFirstSource,
        timebaseType == TbKx858TbTypeFixedNames || timebaseType == TbKx858TbTypeTac16, setup, m_desc, conf,
        calibrator);
    if (zkbus != nullptr)
        settling |= m_fen863.CodeZKBusRegister(list, *zkbus);

    m_extClockLevel->SetVal(CodeThreshold(setup));
    m_readBank = 0;
    m_writeBankRef = 0;
    m_nbrBanks = std::max(tb != nullptr ? tb->GetMemBanks(TbKx858Current) : 1, 1);
    m_ssrNumBank->SetVal(m_nbrBanks == 1 ? 0 : static_cast<uint32_t>(m_nbrBanks));
    m_ssrNSegPerBank->SetVal(static_cast<uint32_t>(tb != nullptr ? tb->GetMemSegments(TbKx858Current) : 1));
    m_ssrRdBNum->SetVal(0);
    const TRcMezzIOSetup* mezzIO = setup.GetMezzIOSetup(board);
    const int32_t mezzIOClock = mezzIO != nullptr ? mezzIO->GetClock() : 0;
    m_mainControl13->SetVal(mezzIOClock == TbKx858MezzIOClockA || mezzIOClock == TbKx858MezzIOClockB
                                ? TbKx858MezzIOClockWord
                                : 0);
    if (required != nullptr)
        *required = RequiresFullLoad;
    return settling;
}

DDrStatus TRcTimebaseCntrlLikeKX858::ForceTriggerHWLike(const HWTrigType& type)
{
    return m_fen863.ForceTriggerHWLike(type);
}

double TRcTimebaseCntrlLikeKX858::GetBaseTrigDelayOnZKBus()
{
    return TbKx858ZkbusTrigDelay;
}

int32_t TRcTimebaseCntrlLikeKX858::GetFENCtrl(int32_t)
{
    return 0;
}

DDrStatus TRcTimebaseCntrlLikeKX858::GoToNextBank()
{
    const auto next = static_cast<uint32_t>(m_readBank + 1);
    m_ssrRdBNum->SetVal(next);
    m_writeBankRef = next;
    DDrStatus status;
    if (m_control != nullptr) {
        const int32_t code = m_control->Load("SSRReadBank");
        if (code != 0)
            status = DDrStatus(code);
    }
    m_readBank = (m_readBank + 1) % m_nbrBanks;
    return status;
}

DDrStatus TRcTimebaseCntrlLikeKX858::AcqDataReady(bool* ready)
{
    if (ready == nullptr)
        return VI_ERROR_PARAMETER1;
    *ready = false;
    const uint32_t value = m_ssrWrBNum->GetReadVal();
    if (value == TbKx858WriteBankFailed)
        return MORVANE_ERROR_IO_READ;
    const uint32_t writeBank = value & ~TbKx858WriteBankFlag;
    *ready = writeBank != m_writeBankRef && writeBank != 0 ? true : (value & TbKx858WriteBankFlag) != 0;
    return DDrStatus();
}

double TRcTimebaseCntrlLikeKX858::GetTDCTimePerBin(double adcRate)
{
    if (m_desc.GetCalibratorType() == TbKx858FixedBinCalType)
        return TbKx858FixedTimePerBin;
    return m_fen863.GetTDCTimePerBin(adcRate);
}

DDrStatus TRcTimebaseCntrlLikeKX858::TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS,
                                                  MvBandWidthLimit, int32_t, int32_t second, int32_t, int32_t,
                                                  int32_t* longResult, double*)
{
    return m_delayMap.TestCalParam(conf, param, second, longResult);
}

DDrStatus TRcTimebaseCntrlLikeKX858::TestDelayCurve(TRcCalibratorMeasuresA& measures,
                                                    const TRcChanDesc& chanDesc, MvPath path, int32_t relAdc,
                                                    double sampInterval, int32_t nPoints, double codeStart,
                                                    double codeEnd, double* codes, double* delays)
{
    return m_delayMap.TestDelayCurve(measures, chanDesc, path, relAdc, sampInterval, nPoints, codeStart,
                                     codeEnd, codes, delays);
}

DDrStatus TRcTimebaseCntrlLikeKX858::TestCurrentDelays(TRcCalibratorMeasuresA& measures,
                                                       const TRcChanDesc& chanDesc, MvPath path,
                                                       double sampInterval, int32_t n, double* out1,
                                                       double* out2)
{
    return m_delayMap.TestCurrentDelays(measures, chanDesc, path, sampInterval, n, out1, out2);
}
