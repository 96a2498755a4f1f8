#include "TRcFEN863Brisa.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <string>

namespace {

constexpr TRcPart::Id Fen863BrisaPartId = 1;
constexpr UTlVar::Status Fen863BrisaCurrent = UTlVar::Status::Coherent;
// Acquisitions of these mode flags enable no trigger input.
constexpr TRcAcqSetup::AcqModeFlag Fen863BrisaNoTriggerFlags = TRcDescBoardA::FlagFifoContinuous;
constexpr int32_t Fen863BrisaSlopeNegative = 1;
constexpr int32_t Fen863BrisaHoldOffByEvents = 1;

// Trigger Source word.
constexpr int32_t Fen863BrisaPositions = 4;
constexpr uint32_t Fen863BrisaInputBase = 16;
constexpr uint32_t Fen863BrisaInversionBase = 21;
constexpr uint32_t Fen863BrisaExternal = 1u << 20;
constexpr uint32_t Fen863BrisaExternalInversion = 1u << 25;
constexpr uint32_t Fen863BrisaExternalPattern = 1u << 31;
constexpr uint32_t Fen863BrisaSecondExternalPattern = 1u << 30;
constexpr uint32_t Fen863BrisaSelectMask = 7u << 26;
constexpr uint32_t Fen863BrisaSelectSecondExternal = 2u << 26;
constexpr uint32_t Fen863BrisaSelectFadc2 = 5u << 26;
constexpr uint32_t Fen863BrisaLogicInversion = 1u << 29;
constexpr uint32_t Fen863BrisaHoldOff = 1u << 31;
constexpr uint32_t Fen863BrisaHoldOffEvents = 1u << 30;
constexpr uint32_t Fen863BrisaHoldOffFunction = 0x140000;

// Trigger Sync + TAC word.
constexpr uint32_t Fen863BrisaInvertResync = 1u << 19;
constexpr uint32_t Fen863BrisaSyncShift = 20;
constexpr uint32_t Fen863BrisaSyncTdc = 3;
constexpr uint32_t Fen863BrisaSyncNormal = 2;
constexpr uint32_t Fen863BrisaSyncStartOnTrig = 1;
constexpr uint32_t Fen863BrisaOutputShift = 22;
constexpr uint32_t Fen863BrisaOutputCalibration = 2;
constexpr uint32_t Fen863BrisaOutputDirect = 1;
constexpr int32_t Fen863BrisaBusClockA = 4;
constexpr int32_t Fen863BrisaBusClockB = 5;
constexpr uint32_t Fen863BrisaStopNormal = 2u << 16;
constexpr uint32_t Fen863BrisaRange1 = 1u << 30;
constexpr uint32_t Fen863BrisaRange2 = 3u << 30;
constexpr uint32_t Fen863BrisaRefCurrentShift = 24;
constexpr uint32_t Fen863BrisaRefCurrentMask = 0x3F;
constexpr uint32_t Fen863BrisaTacShift = 20;

int32_t Fen863BrisaBoardNumber(const HW_Control* control)
{
    return control != nullptr ? control->GetBoardId() : 0;
}

// Classes 4 and 5 invert every input; a missing source counts as a
// positive slope.
bool Fen863BrisaInversion(const TRcTriggerSource* source, int32_t triggerClass)
{
    const bool negative = source != nullptr && source->GetTrigSlope() == Fen863BrisaSlopeNegative;
    return negative != (triggerClass == 4 || triggerClass == 5);
}

DDrBoardId Fen863BrisaBoard(const HW_Control* control)
{
    return DDrBoardId(static_cast<uint32_t>(Fen863BrisaBoardNumber(control)));
}

} // namespace

TRcFEN863Brisa::TRcFEN863Brisa(UTlAttrList& attrList, DDrPartList& parts, const TRcCalTimers& timers,
                               const TRcCalDescBrisa& calDesc, const TRcDescBoardA& boardDesc,
                               HW_Control* control, const DelayRegisterNaming& naming, const char* name,
                               uint32_t base)
    : TRcFEN863(attrList, parts, Fen863BrisaPartId, control, naming, name, base, 1, true, false),
      TRcCal(IdFEN863_BaseBoard_CalTDC), m_boardDesc(boardDesc),
      m_tdc(timers.Get(TRcCalTimers::TimerTDC), attrList,
            DDrBoardId(static_cast<uint32_t>(Fen863BrisaBoardNumber(control))), calDesc.GetTDC()),
      m_tdcPeriodsMeasured(
          "m_tdcPeriodsMeasured", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          static_cast<int32_t>(static_cast<uint32_t>(Fen863BrisaBoardNumber(control)) << 24), "CALTDCPERIODS")
{
    m_tdcPeriodsMeasured.Init(m_tdc.GetTDCPeriodsMeasured(), 0.0, 1000.0);
    m_attrList->AddAttribute(&m_tdcPeriodsMeasured);
}

TRcFEN863Brisa::~TRcFEN863Brisa()
{
    m_attrList->RemoveAttribute(&m_tdcPeriodsMeasured);
}

DDrStatus TRcFEN863Brisa::Power(HW_ListExec&, const PowerState&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::Reset(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrSettlingTime TRcFEN863Brisa::CodeClockSelection(HW_ListExec& list, const TRcInstrSetup& setup,
                                                   bool vcoDiv4, bool clockOption)
{
    const TRcTbSetup* timebase = setup.GetTbSetup();
    const TRcSupportSetup* support = setup.GetSupportSetup(Fen863BrisaBoard(m_control));
    const VcoInputFreq vcoInput = 0;
    return CodeClockSelCntrl(
        &list, timebase != nullptr ? timebase->GetClockState(Fen863BrisaCurrent) : MvCkInternal,
        support != nullptr && support->GetSystemBus10MHz(),
        timebase != nullptr ? timebase->GetExtClkRefFreq(Fen863BrisaCurrent) : 0.0,
        setup.GetAcqSetup().GetStartOnTrig(Fen863BrisaCurrent), vcoDiv4, clockOption, vcoInput, false);
}

DDrSettlingTime TRcFEN863Brisa::CodeDelay(HW_ListExec& list, const TRcInstrSetup& setup)
{
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(Fen863BrisaBoard(m_control));
    return CodeDelayCntrl(&list, setup.GetAcqSetup().GetStartOnTrig(Fen863BrisaCurrent),
                          zkbus != nullptr ? zkbus->GetZKBus2CkDelay() : 0,
                          zkbus != nullptr && zkbus->IsAnZKBUS(), zkbus != nullptr && zkbus->IsAClockSlave());
}

DDrSettlingTime TRcFEN863Brisa::CodeZKBus(HW_ListExec& list, const TRcInstrSetup& setup)
{
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(Fen863BrisaBoard(m_control));
    return zkbus != nullptr ? CodeZKBusRegister(&list, *zkbus) : DDrSettlingTime();
}

DDrStatus TRcFEN863Brisa::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    const TRcTbSetup* timebase = setup.GetTbSetup();
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(Fen863BrisaBoard(m_control));
    const bool holdOff = (timebase != nullptr && timebase->GetTrigHoldByTimeValue() != 0.0) ||
                         setup.GetTrigSetup().GetTrigHoldType() == Fen863BrisaHoldOffByEvents;
    DDrSettlingTime settling = CodeMainCntrl(&list, conf);
    settling |= CodePowerCntrl(&list, setup.GetAcqSetup().GetStartOnTrig(Fen863BrisaCurrent),
                               zkbus != nullptr && zkbus->IsAnZKBUS(), holdOff);
    settling |= CodeClockSelection(list, setup, conf.GetVco_div4() == 1, true);
    settling |= CodeDelay(list, setup);
    settling |= CodeClockDistrib(&list, conf.GetFenOutputMode(), m_boardDesc.GetChanCombination());
    const DDrStatus status = CodeTrigAndTac_Brisaian(list, setup, m_boardDesc, conf);
    settling |= CodeZKBus(list, setup);
    list.AddSettling(settling);
    return status;
}

DDrSettlingTime TRcFEN863Brisa::ConfigureForInitAndStart(HW_ListExec& list, const TRcInstrSetup& setup,
                                                         const TRcDescBoardA& boardDesc)
{
    DDrSettlingTime settling = CodeClockSelection(list, setup, true, false);
    settling |= CodeDelay(list, setup);
    settling |= CodeClockDistrib(&list, 0, boardDesc.GetChanCombination());
    settling |= CodeZKBus(list, setup);
    Init(list);
    for (HW_Reg32BitWO* reg :
         {m_clockSelection.get(), m_zkbusRegister.get(), m_clockDelay.get(), m_clockDistribution.get()}) {
        ::Write(list, *reg, reg->RequestedVal());
    }
    return settling;
}

uint32_t TRcFEN863Brisa::CodeTriggerSource(const TRcInstrSetup& setup, const TRcBoardConfA& conf,
                                           bool& inputs) const
{
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const DDrBoardId board = Fen863BrisaBoard(m_control);
    const int32_t triggerClass = trigger.GetTrigClass();
    const bool triggering =
        setup.GetAcqSetup().GetAcqModeFlags(Fen863BrisaCurrent) != Fen863BrisaNoTriggerFlags;
    uint32_t word = 0;
    inputs = false;
    for (int32_t index = 0; triggering && index < trigger.GetNbrOfInternalTrigSources(board); ++index) {
        const TRcTriggerSource* source = trigger.GetSource(board, index);
        if (source == nullptr || source->GetTrigEnabled() != 1) {
            continue;
        }
        const TRcChanDesc* channel = source->GetChanDesc();
        const int32_t position = channel != nullptr ? channel->GetPhysicalPosition() : -1;
        if (position >= 0 && position < Fen863BrisaPositions) {
            word |= 1u << (Fen863BrisaInputBase + static_cast<uint32_t>(position));
            if (Fen863BrisaInversion(source, triggerClass)) {
                word |= 1u << (Fen863BrisaInversionBase + static_cast<uint32_t>(position));
            }
        }
        inputs = true;
    }
    const uint32_t pattern = trigger.GetTrigSourcePattern();
    if (triggering && (pattern & Fen863BrisaExternalPattern) != 0) {
        word |= Fen863BrisaExternal;
        word |= Fen863BrisaInversion(trigger.GetSource(board, -1), triggerClass)
                    ? Fen863BrisaExternalInversion
                    : 0;
        inputs = true;
    }
    if (triggering && (pattern & Fen863BrisaSecondExternalPattern) != 0) {
        word = (word & ~Fen863BrisaSelectMask) | Fen863BrisaSelectSecondExternal;
        word |=
            Fen863BrisaInversion(trigger.GetSource(board, -2), triggerClass) ? Fen863BrisaLogicInversion : 0;
        inputs = true;
    }
    if (conf.HasCalFlag(MvCalTrigOnFADC2)) {
        word = (word & ~Fen863BrisaSelectMask) | Fen863BrisaSelectFadc2;
    }
    if (triggerClass == 3 || triggerClass == 6) {
        word &= ~Fen863BrisaLogicInversion;
    } else if (triggerClass == 4 || triggerClass == 5) {
        word |= Fen863BrisaLogicInversion;
    }
    return word;
}

uint32_t TRcFEN863Brisa::CodeTriggerSyncTac(const TRcInstrSetup& setup, const TRcBoardConfA& conf,
                                            bool inputs, DDrStatus& status)
{
    const DDrBoardId board = Fen863BrisaBoard(m_control);
    const bool startOnTrig = setup.GetAcqSetup().GetStartOnTrig(Fen863BrisaCurrent);
    uint32_t word = conf.HasCalFlag(MvCalSyncOverride) && conf.HasCalFlag(MvCalInvertTDCResync)
                        ? Fen863BrisaInvertResync
                        : 0;
    uint32_t sync = startOnTrig ? Fen863BrisaSyncStartOnTrig : Fen863BrisaSyncNormal;
    if (conf.HasCalFlag(MvCalTrigOnFADC2)) {
        sync = conf.GetTorTDCSynchro() == 1 ? Fen863BrisaSyncTdc : Fen863BrisaSyncNormal;
    }
    word |= sync << Fen863BrisaSyncShift;
    if (conf.HasCalFlag(MvCalFEN863TrigCalibration)) {
        word |= Fen863BrisaOutputCalibration << Fen863BrisaOutputShift;
    } else {
        const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
        const TRcSupportSetup* support = setup.GetSupportSetup(board);
        const bool onBus = zkbus != nullptr && zkbus->IsAnZKBUS();
        const int32_t busClock = zkbus != nullptr ? zkbus->GetZKBusClock() : 0;
        const bool resynchronised = (inputs || !onBus) && busClock != Fen863BrisaBusClockA &&
                                    busClock != Fen863BrisaBusClockB && support != nullptr &&
                                    support->GetTrigOutResync();
        word |= resynchronised ? 0 : Fen863BrisaOutputDirect << Fen863BrisaOutputShift;
    }
    word |= startOnTrig ? 0 : Fen863BrisaStopNormal;
    if (m_tdc.IsNotCalibratedAtAll()) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_NOT_CALIBRATED));
    }
    const double rate = conf.GetADCSampleRate();
    const int32_t range = m_tdc.GetTDCRangeToUse(rate);
    word |= range == 1 ? Fen863BrisaRange1 : range == 2 ? Fen863BrisaRange2 : 0;
    m_tdcRefCurrent.Set(m_tdc.GetTDCRefCurrent(rate), UTlAttrA::Consistency::UpdateAttribute);
    word |= (static_cast<uint32_t>(m_tdcRefCurrent.Get()) & Fen863BrisaRefCurrentMask)
            << Fen863BrisaRefCurrentShift;
    return word;
}

DDrStatus TRcFEN863Brisa::CodeTrigAndTac_Brisaian(HW_ListExec& list, const TRcInstrSetup& setup,
                                                  const TRcDescBoardA&, const TRcBoardConfA& conf)
{
    bool inputs = false;
    uint32_t source = CodeTriggerSource(setup, conf, inputs);
    uint32_t function = 0;
    const TRcTbSetup* timebase = setup.GetTbSetup();
    if (setup.GetTrigSetup().GetTrigHoldType() != 0) {
        source |= Fen863BrisaHoldOff | Fen863BrisaHoldOffEvents;
        function = Fen863BrisaHoldOffFunction;
    } else if (timebase != nullptr && timebase->GetTrigHoldByTimeValue() != 0.0) {
        source = (source & ~Fen863BrisaHoldOffEvents) | Fen863BrisaHoldOff;
        function = Fen863BrisaHoldOffFunction;
    }
    Write(&list, m_triggerFunction.get(), function);
    Write(&list, m_triggerSource.get(), source);
    DDrStatus status;
    Write(&list, m_triggerSyncTac.get(), CodeTriggerSyncTac(setup, conf, inputs, status));
    m_tdcOffset.Set(m_tdc.GetTDCOffset(conf.GetADCSampleRate()), UTlAttrA::Consistency::UpdateAttribute);
    Write(&list, m_tacOffset.get(), static_cast<uint32_t>(m_tdcOffset.Get()) << Fen863BrisaTacShift);
    return status;
}

DDrStatus TRcFEN863Brisa::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

double TRcFEN863Brisa::GetTDCTimePerBin(double frequency) const
{
    return m_tdc.GetTimePerBin(frequency);
}

int32_t TRcFEN863Brisa::GetTDCWidth(double frequency) const
{
    return m_tdc.GetTDCWidth(frequency);
}

TRcCalStatus TRcFEN863Brisa::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t, double,
                                       DDrCalProgress&)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* channel = measures.GetChanDesc_Index(0);
    if (channel == nullptr) {
        status |= TRcCalStatus::CalFailed;
        return status;
    }
    TRcCalStatus tdc(TRcCalStatus::CalSucceed);
    m_tdc.Calibrate(&measures, logFile, flags, *channel, tdc);
    status |= tdc;
    return status;
}

void TRcFEN863Brisa::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_tdc.Clear();
}

void TRcFEN863Brisa::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    std::string text;
    m_tdc.GetCSVInfo(",,,,,,", text);
    logFile.Append(text.c_str());
}

DDrStatus TRcFEN863Brisa::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_tdc.CalSaveTo(buffer);
}

DDrStatus TRcFEN863Brisa::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_tdc.Clear();
    return m_tdc.CalLoadFrom(buffer);
}
