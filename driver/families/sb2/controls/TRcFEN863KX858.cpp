#include "TRcFEN863KX858.h"

#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvCalControls.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcCalDescKX858.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"
#include "TRcInstrSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

namespace {

constexpr UTlVar::Status Fen858Current = UTlVar::Status::Coherent;
constexpr double Fen858MaxPeriods = 1000.0;
// The TDC's calibrations time with the board's TDC timer.
constexpr TRcCalTimers::Timer Fen858Timer = static_cast<TRcCalTimers::Timer>(8);

// Trigger classes.
constexpr int32_t Fen858ClassOr = 3;
constexpr int32_t Fen858ClassNor = 4;
constexpr int32_t Fen858ClassAnd = 5;
constexpr int32_t Fen858ClassNand = 6;
constexpr int32_t Fen858SlopeNeg = 1;
constexpr int32_t Fen858Positions = 4;
// Acquisitions of these mode flags code no trigger source.
constexpr TRcAcqSetup::AcqModeFlag Fen858NoSourceFlags = TRcDescBoardA::FlagFifoContinuous;
constexpr uint32_t Fen858ExternalPattern = 1u << 31;
constexpr uint32_t Fen858SecondExternalPattern = 1u << 30;

// Trigger source word.
constexpr uint32_t Fen858SourceBase = 16;
constexpr uint32_t Fen858PolarityBase = 21;
constexpr uint32_t Fen858External = 1u << 20;
constexpr uint32_t Fen858ExternalPolarity = 1u << 25;
constexpr uint32_t Fen858SelectShift = 26;
constexpr uint32_t Fen858SelectMask = 7u << Fen858SelectShift;
constexpr uint32_t Fen858SelectSecondExternal = 2u << Fen858SelectShift;
constexpr uint32_t Fen858SelectResync = 5u << Fen858SelectShift;
constexpr uint32_t Fen858LogicPolarity = 1u << 29;
constexpr uint32_t Fen858HoldOffEvents = 1u << 30;
constexpr uint32_t Fen858HoldOff = 1u << 31;
constexpr uint32_t Fen858HoldOffFunction = 0x140000;

// Trigger synchronisation and TAC word.
constexpr uint32_t Fen858SyncCalibration = 0x80000;
constexpr uint32_t Fen858SyncModeShift = 20;
constexpr uint32_t Fen858SyncStartOnTrig = 1;
constexpr uint32_t Fen858SyncNormal = 2;
constexpr uint32_t Fen858SyncTdc = 3;
constexpr uint32_t Fen858TrigLevelCalibration = 1u << 23;
constexpr uint32_t Fen858Resync = 1u << 22;
constexpr uint32_t Fen858StopShift = 16;
constexpr uint32_t Fen858StopTb12 = 5;
constexpr uint32_t Fen858StopOther = 2;
constexpr int32_t Fen858TbTypeTwelve = 12;
constexpr uint32_t Fen858Range1 = 1u << 30;
constexpr uint32_t Fen858Range2 = (1u << 30) | (1u << 31);
constexpr uint32_t Fen858RefCurrentShift = 24;
constexpr uint32_t Fen858RefCurrentMask = 0x3F;
constexpr uint32_t Fen858TacAt16 = 16;
constexpr uint32_t Fen858TacAt20 = 20;
// Sync-bus clock modes that keep the trigger unsynchronised.
constexpr int32_t Fen858ZkbusModeA = 4;
constexpr int32_t Fen858ZkbusModeB = 5;

// Generator words.
constexpr uint32_t Fen858GenMainControl = 0x330000;
constexpr uint32_t Fen858GenZkbus = 0x2000000;
constexpr uint32_t Fen858GenDistribMezzIO = 0x40000;
constexpr uint32_t Fen858GenDistrib = 0x70000;
constexpr uint32_t Fen858GenTacOffset = 0x8000000;
constexpr uint32_t Fen858GenTrigSync = 0x40620000;
constexpr uint32_t Fen858GenPower = 0x6F30000;
constexpr TRcAcqSetup::AcqMode Fen858ModeMezzIOClocks = static_cast<TRcAcqSetup::AcqMode>(10);

int32_t Fen858Module(const HW_Control* control)
{
    return control != nullptr ? control->GetBoardId() : 0;
}

bool Fen858Inverts(int32_t triggerClass)
{
    return triggerClass == Fen858ClassNor || triggerClass == Fen858ClassAnd;
}

bool Fen858Polarity(const TRcTriggerSource* source, int32_t triggerClass)
{
    const bool negative = source != nullptr && source->GetTrigSlope() == Fen858SlopeNeg;
    return negative != Fen858Inverts(triggerClass);
}

uint32_t Fen858GenClockSelection(int32_t refClockSource, bool processor)
{
    switch (refClockSource) {
    case GEnTimebaseSetup::RefClkExternalClock:
        return 0x31B0000;
    case GEnTimebaseSetup::RefClkStartStopClock:
        return 0x38B0000;
    case GEnTimebaseSetup::RefClkExternal:
        return processor ? 0x3820000 : 0x3A20000;
    default:
        return processor ? 0x3800000 : 0x3A00000;
    }
}

} // namespace

TRcFEN863KX858::TRcFEN863KX858(UTlAttrList& attrList, DDrPartList& parts, const TRcCalTimers& timers,
                               const TRcCalDescKX858& calDesc, HW_Control* control,
                               const DelayRegisterNaming& naming, const std::string& name, uint32_t base,
                               uint32_t nbrConverters, bool hasTac, bool extraClockOut, TRcPart::Id partId)
    : TRcFEN863(attrList, parts, partId, control, naming, name.c_str(), base, nbrConverters, hasTac,
                extraClockOut),
      TRcCal(IdFEN863_BaseBoard_CalTDC),
      m_calTdc(timers.Get(Fen858Timer), attrList, DDrBoardId(static_cast<uint32_t>(Fen858Module(control))),
               calDesc.GetTDC()),
      m_tdcPeriodsMeasured(
          "m_tdcPeriodsMeasured", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          static_cast<int32_t>(static_cast<uint32_t>(Fen858Module(control)) << 24), "CALTDCPERIODS")
{
    m_tdcPeriodsMeasured.Init(m_calTdc.GetTDCPeriodsMeasured(), 0.0, Fen858MaxPeriods);
    m_attrList->AddAttribute(&m_tdcPeriodsMeasured);
}

TRcFEN863KX858::~TRcFEN863KX858()
{
    m_attrList->RemoveAttribute(&m_tdcPeriodsMeasured);
}

DDrStatus TRcFEN863KX858::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return DDrStatus();
}

DDrStatus TRcFEN863KX858::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

TRcCalStatus TRcFEN863KX858::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t, double,
                                       DDrCalProgress&)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* channel = measures.GetChanDesc_Index(0);
    if (channel == nullptr)
        return TRcCalStatus(TRcCalStatus::CalCannotReadChannel);
    m_calTdc.Calibrate(&measures, logFile, flags, *channel, status);
    return status;
}

void TRcFEN863KX858::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_calTdc.Clear();
}

void TRcFEN863KX858::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    std::string line;
    m_calTdc.GetCSVInfo(",,,,,,", line);
    logFile.Append(line.c_str());
}

DDrStatus TRcFEN863KX858::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_calTdc.CalSaveTo(buffer);
}

DDrStatus TRcFEN863KX858::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_calTdc.Clear();
    return m_calTdc.CalLoadFrom(buffer);
}

double TRcFEN863KX858::GetTDCTimePerBin(double samplingRate)
{
    return m_calTdc.GetTimePerBin(samplingRate);
}

uint32_t TRcFEN863KX858::CodeTriggerSource(const TRcInstrSetup& setup, bool sourcesAtFirst, bool* coded) const
{
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const DDrBoardId board(static_cast<uint32_t>(Fen858Module(m_control)));
    const int32_t triggerClass = trigger.GetTrigClass();
    const bool active = setup.GetAcqSetup().GetAcqModeFlags(Fen858Current) != Fen858NoSourceFlags;
    uint32_t word = 0;
    *coded = false;
    for (int32_t k = 0; active && k < trigger.GetNbrOfInternalTrigSources(board); ++k) {
        const TRcTriggerSource* source = trigger.GetSource(board, k);
        if (source == nullptr || source->GetTrigEnabled() != 1)
            continue;
        const TRcChanDesc* chanDesc = source->GetChanDesc();
        const int32_t position = sourcesAtFirst        ? 0
                                 : chanDesc != nullptr ? chanDesc->GetPhysicalPosition()
                                                       : -1;
        if (position >= 0 && position < Fen858Positions) {
            word |= 1u << (Fen858SourceBase + static_cast<uint32_t>(position));
            if (Fen858Polarity(source, triggerClass))
                word |= 1u << (Fen858PolarityBase + static_cast<uint32_t>(position));
        }
        *coded = true;
    }
    const uint32_t pattern = trigger.GetTrigSourcePattern();
    if ((pattern & Fen858ExternalPattern) != 0 && active) {
        word |= Fen858External;
        if (Fen858Polarity(trigger.GetSource(board, -1), triggerClass))
            word |= Fen858ExternalPolarity;
        *coded = true;
    }
    if ((pattern & Fen858SecondExternalPattern) != 0 && active) {
        word = (word & ~Fen858SelectMask) | Fen858SelectSecondExternal;
        if (Fen858Polarity(trigger.GetSource(board, -2), triggerClass))
            word |= Fen858LogicPolarity;
        *coded = true;
    }
    return word;
}

uint32_t TRcFEN863KX858::CodeTriggerSync(const TRcInstrSetup& setup, const TRcDescBoardA& boardDesc,
                                         const TRcBoardConfA& conf, bool coded)
{
    const DDrBoardId board(static_cast<uint32_t>(Fen858Module(m_control)));
    const bool startOnTrig = setup.GetAcqSetup().GetStartOnTrig(Fen858Current);
    uint32_t word = 0;
    if (conf.HasCalFlag(MvCalSyncOverride) && conf.HasCalFlag(MvCalInvertTDCResync))
        word |= Fen858SyncCalibration;
    uint32_t mode = startOnTrig ? Fen858SyncStartOnTrig : Fen858SyncNormal;
    if (conf.HasCalFlag(MvCalTrigOnFADC2))
        mode = conf.GetTorTDCSynchro() == 1 ? Fen858SyncTdc : Fen858SyncNormal;
    word |= mode << Fen858SyncModeShift;
    if (conf.HasCalFlag(MvCalFEN863TrigCalibration)) {
        word |= Fen858TrigLevelCalibration;
    } else {
        const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
        const TRcSupportSetup* support = setup.GetSupportSetup(board);
        const bool onBus = zkbus != nullptr && zkbus->IsAnZKBUS();
        const int32_t busClock = zkbus != nullptr ? zkbus->GetZKBusClock() : 0;
        const bool resyncOut = (coded || !onBus) && busClock != Fen858ZkbusModeA &&
                               busClock != Fen858ZkbusModeB && support != nullptr &&
                               support->GetTrigOutResync();
        if (!resyncOut)
            word |= Fen858Resync;
    }
    if (!startOnTrig)
        word |= (boardDesc.GetTimebaseType() == Fen858TbTypeTwelve ? Fen858StopTb12 : Fen858StopOther)
                << Fen858StopShift;
    const double rate = conf.GetADCSampleRate();
    const int32_t range = m_calTdc.GetTDCRangeToUse(rate);
    if (range == 1)
        word |= Fen858Range1;
    else if (range == 2)
        word |= Fen858Range2;
    m_tdcRefCurrent.Set(m_calTdc.GetTDCRefCurrent(rate), UTlAttrA::Consistency::UpdateAttribute);
    word |= (static_cast<uint32_t>(m_tdcRefCurrent.Get()) & Fen858RefCurrentMask) << Fen858RefCurrentShift;
    return word;
}

DDrSettlingTime TRcFEN863KX858::CodeTrigAndTac_Digitizers(HW_ListExec* list, bool sourcesAtFirst,
                                                          bool tacAt16, const TRcInstrSetup& setup,
                                                          const TRcDescBoardA& boardDesc,
                                                          const TRcBoardConfA& conf, const TRcCalibratorA*)
{
    bool coded = false;
    uint32_t source = CodeTriggerSource(setup, sourcesAtFirst, &coded);
    if (conf.HasCalFlag(MvCalTrigOnFADC2))
        source = (source & ~Fen858SelectMask) | Fen858SelectResync;
    const int32_t triggerClass = setup.GetTrigSetup().GetTrigClass();
    if (triggerClass == Fen858ClassOr || triggerClass == Fen858ClassNand)
        source &= ~Fen858LogicPolarity;
    else if (Fen858Inverts(triggerClass))
        source |= Fen858LogicPolarity;
    uint32_t function = 0;
    const TRcTbSetup* timebase = setup.GetTbSetup();
    if (setup.GetTrigSetup().GetTrigHoldType() != 0) {
        source |= Fen858HoldOffEvents | Fen858HoldOff;
        function = Fen858HoldOffFunction;
    } else if (timebase != nullptr && timebase->GetTrigHoldByTimeValue() != 0.0) {
        source |= Fen858HoldOff;
        function = Fen858HoldOffFunction;
    }
    Write(list, m_triggerFunction.get(), function);
    Write(list, m_triggerSource.get(), source);
    Write(list, m_triggerSyncTac.get(), CodeTriggerSync(setup, boardDesc, conf, coded));
    m_tdcOffset.Set(m_calTdc.GetTDCOffset(conf.GetADCSampleRate()), UTlAttrA::Consistency::UpdateAttribute);
    if (m_tacOffset != nullptr)
        Write(list, m_tacOffset.get(),
              static_cast<uint32_t>(m_tdcOffset.Get()) << (tacAt16 ? Fen858TacAt16 : Fen858TacAt20));
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863KX858::ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                     const TRcDescBoardA& genDesc, const GEnCommonCntrl&,
                                                     const GEnCaliber&)
{
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    const int32_t refClock =
        timebase != nullptr ? timebase->GetRefClockSource() : GEnTimebaseSetup::RefClkInternal;
    const bool mezzIOClocks = setup.GetAcqSetup().GetAcqMode(Fen858Current) == Fen858ModeMezzIOClocks;
    Write(list, m_mainControl.get(), Fen858GenMainControl);
    Write(list, m_clockSelection.get(), Fen858GenClockSelection(refClock, genDesc.IsProcessor()));
    Write(list, m_zkbusRegister.get(), Fen858GenZkbus);
    Write(list, m_clockDelay.get(), 0);
    Write(list, m_clockDistribution.get(), mezzIOClocks ? Fen858GenDistribMezzIO : Fen858GenDistrib);
    Write(list, m_adcDutyCycle01.get(), 0);
    Write(list, m_adcDutyCycle23.get(), 0);
    if (m_tacOffset != nullptr)
        Write(list, m_tacOffset.get(), Fen858GenTacOffset);
    Write(list, m_triggerSource.get(), 0);
    Write(list, m_triggerFunction.get(), 0);
    Write(list, m_triggerSyncTac.get(), Fen858GenTrigSync);
    Write(list, m_powerEnable.get(), Fen858GenPower);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863KX858::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863KX858::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863KX858::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}
