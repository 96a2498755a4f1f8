#include "TRcCalibratorTDC.h"

#include "DDrBoardId.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalTdcFrame.h"
#include "TRcCalTdcTables.h"
#include "TRcCalTriggerSettings.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcTbSetup.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlRunEachStep.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double TdcNoisyDeviation = 10.0;
constexpr double TdcMinPointRange = 10.0;
constexpr int32_t TdcMaxIterations = 10;
constexpr int32_t TdcLastMove = 8;
constexpr double TdcMaxTimePerBin = 10000.0;
constexpr MvFixedFS TdcCalFullScale = 22;
constexpr double TdcRateLow = 499e6;
constexpr double TdcRateHigh = 501e6;
constexpr std::size_t TdcLineSize = 512;
constexpr signed char TdcTagTimePerBin = 1;
const char* const TdcRangeNames[TRcCalibratorTDC::NbrRanges] = {"0", "1", "2", "3", "4", "5", "6", "7"};

} // namespace

const TRcCalibratorTDC::CalConstantsValue TRcCalibratorTDC::allTDCConstants[NbrConstantSets] = {
    {false,
     true,
     2,
     3,
     0,
     2,
     8.4,
     8.0,
     4050,
     200,
     800,
     true,
     false,
     true,
     {2, 2, 2, 2},
     {8, 8, 8, 8},
     0,
     false,
     "TDC Constants for 996 rev A"},
    {false,
     true,
     1,
     3,
     0,
     3,
     5.38,
     7.7,
     4050,
     200,
     400,
     true,
     false,
     true,
     {9, 9, 3, 2},
     {0, -32.6, -2.35, 7.7},
     0,
     false,
     "TDC Constants for 996 revB (Mezzanine 100MHz)"},
    {false,
     true,
     1,
     3,
     0,
     3,
     5.38,
     7.7,
     4050,
     200,
     400,
     true,
     false,
     true,
     {9, 9, 3, 2},
     {0, -28.2, 2.05, 12.1},
     0,
     false,
     "TDC Constants for 996 revB (Mezzanine 50MHz)"},
    {false,
     true,
     1,
     3,
     0,
     3,
     5.38,
     7.9,
     4050,
     200,
     400,
     true,
     false,
     true,
     {9, 9, 3, 2},
     {0, -33.6, -1.35, 7.9},
     0,
     false,
     "TDC Constants for 996 revD (Mezzanine 100MHz)"},
    {false,
     true,
     1,
     3,
     0,
     3,
     5.38,
     12.3,
     4050,
     200,
     400,
     true,
     false,
     true,
     {9, 9, 3, 2},
     {0, -29.2, 1.05, 12.3},
     0,
     false,
     "TDC Constants for 996 revD (Mezzanine 50MHz)"},
    {false,
     false,
     0,
     0,
     0,
     0,
     80.0,
     0.0,
     125,
     3,
     8,
     true,
     false,
     true,
     {2, 2, 2, 2},
     {0, 0, 0, 0},
     2,
     true,
     "TDC Constants for HQ36x/HQ86x InternalTDC"},
    {false,
     false,
     0,
     0,
     0,
     0,
     73.0,
     0.0,
     125,
     3,
     8,
     true,
     false,
     true,
     {2, 2, 2, 2},
     {0, 0, 0, 0},
     2,
     true,
     "TDC Constants for HQxxx InternalTDC "},
    {false,
     false,
     0,
     0,
     0,
     0,
     73.0,
     0.0,
     125,
     3,
     8,
     true,
     false,
     true,
     {2, 2, 2, 2},
     {0, 0, 0, 0},
     2,
     false,
     "TDC Constants for KV336 InternalTDC "},
    {true,
     false,
     0,
     1,
     1,
     1,
     2.5,
     0.0,
     4086,
     10,
     550,
     false,
     false,
     true,
     {2, 2, 2, 2},
     {-4.0, 0, 0, 0},
     2,
     false,
     "TDC Constants for ExternalTDC"},
    {true,
     false,
     0,
     0,
     1,
     0,
     2.5,
     0.0,
     4086,
     10,
     550,
     false,
     false,
     true,
     {2, 2, 2, 2},
     {0, 0, 0, 0},
     2,
     false,
     "TDC Constants for ExternalTDC KX823 RevB"},
    {true,
     false,
     0,
     1,
     1,
     1,
     2.5,
     0.0,
     4086,
     10,
     550,
     false,
     false,
     true,
     {2, 2, 2, 2},
     {0, 0, 0, 0},
     2,
     false,
     "TDC Constants for ExternalTDC"},
};

namespace {

std::array<UTlInterpolator, TRcCalibratorTDC::NbrRanges> TdcTimePerBinTables(double defaultNs)
{
    const UTlInterpolator table(defaultNs);
    return {table, table, table, table, table, table, table, table};
}

double TdcDefaultTimePerBin(const TRcCalibratorTDC::CalConstantsValue& set)
{
    return set.timePerBinPs * 0.001 * (set.resyncOn ? 2.0 : 1.0);
}

} // namespace

TRcCalibratorTDC::TRcCalibratorTDC(UTlTimer* calTimer, UTlAttrList& list, const DDrBoardId& board,
                                   const CalConstants& set)
    : TRcCalibratorTDC(calTimer, &list, board.GetValue(), set)
{}

TRcCalibratorTDC::TRcCalibratorTDC(const CalConstants& set) : TRcCalibratorTDC(nullptr, nullptr, 0, set) {}

TRcCalibratorTDC::TRcCalibratorTDC(UTlTimer* calTimer, UTlAttrList* list, uint32_t board,
                                   const CalConstants& set)
    : TRcCalibratorValueA(TypeTrigTdc), constants(set),
      m_tdcRange("m_tdcRange", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                 static_cast<int32_t>(board << 24)),
      m_timePerBinTDC("m_timePerBinTDC", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                      MvAttrVisibilityPrivate, static_cast<int32_t>(board << 24)),
      rangeToUse(GetCalConstantsValue(set).defaultRange),
      timePerBin(TdcTimePerBinTables(TdcDefaultTimePerBin(GetCalConstantsValue(set)))), timer(calTimer),
      attrList(list)
{
    const CalConstantsValue& values = GetCalConstantsValue(constants);
    for (int32_t range = 0; range < NbrRanges; ++range) {
        m_rangeAvailable[static_cast<size_t>(range)] = range >= values.rangeMin && range <= values.rangeMax;
    }
    m_tdcRange.Init(values.rangeMin, NbrRanges, false, TdcRangeNames, m_rangeAvailable.data(), nullptr);
    m_timePerBinTDC.Init(0.0, 0.0, TdcMaxTimePerBin);
    if (attrList != nullptr) {
        attrList->AddAttribute(&m_tdcRange);
        attrList->AddAttribute(&m_timePerBinTDC);
    }
}

TRcCalibratorTDC::~TRcCalibratorTDC()
{
    if (attrList != nullptr) {
        attrList->RemoveAttribute(&m_tdcRange);
        attrList->RemoveAttribute(&m_timePerBinTDC);
    }
}

const TRcCalibratorTDC::CalConstantsValue& TRcCalibratorTDC::GetCalConstantsValue(const CalConstants& set)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(set);
    return allTDCConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorTDC::Clear()
{
    rangeToUse.Clear();
    timePerBin = TdcTimePerBinTables(TdcDefaultTimePerBin(GetCalConstantsValue(constants)));
}

int32_t TRcCalibratorTDC::GetTDCRangeMin() const
{
    return GetCalConstantsValue(constants).rangeMin;
}

int32_t TRcCalibratorTDC::GetTDCRangeMax() const
{
    return GetCalConstantsValue(constants).rangeMax;
}

int32_t TRcCalibratorTDC::GetTDCRangeToUse_Internal(double adcRate) const
{
    // A calibration file may hold any range: it indexes tables of the
    // allowed ranges only.
    return std::clamp(rangeToUse.GetY_AsLong(adcRate), GetTDCRangeMin(), GetTDCRangeMax());
}

int32_t TRcCalibratorTDC::GetTDCRangeToUse(double adcRate)
{
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    int32_t range = GetTDCRangeToUse_Internal(adcRate);
    if (set.invertRange != 0) {
        range = set.rangeMax - range;
    }
    m_tdcRange.Set(range, UTlAttrA::Consistency::UpdateAttribute);
    return m_tdcRange.Get();
}

double TRcCalibratorTDC::GetTimePerBin(double adcRate) const
{
    const double seconds =
        timePerBin[static_cast<size_t>(GetTDCRangeToUse_Internal(adcRate))].GetY_LinearFit(1.0 / adcRate) *
        1e-9;
    m_timePerBinTDC.Set(std::clamp(seconds, 0.0, TdcMaxTimePerBin), UTlAttrA::Consistency::UpdateAttribute);
    return m_timePerBinTDC.Get();
}

int32_t TRcCalibratorTDC::GetNBResynchInTor366(double adcRate) const
{
    return GetCalConstantsValue(constants).nbResynch[static_cast<size_t>(GetTDCRangeToUse_Internal(adcRate))];
}

double TRcCalibratorTDC::GetRangeDelay(double adcRate) const
{
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    if (rangeToUse.IsEmpty()) {
        return -set.defaultDelay * 1e-9;
    }
    return -set.rangeDelay[static_cast<size_t>(GetTDCRangeToUse_Internal(adcRate))] * 1e-9;
}

int32_t TRcCalibratorTDC::GetSparserCountMaskTDC(int32_t n) const
{
    if (!GetCalConstantsValue(constants).resyncOn) {
        return 7;
    }
    return n == 1 ? 6 : 4;
}

const UTlInterpolator& TRcCalibratorTDC::GetTimePerBinTable(int32_t range) const
{
    return timePerBin.at(static_cast<size_t>(range));
}

bool TRcCalibratorTDC::IsInNegativeBounds(double sync3, double sync2, const CalConstantsValue& set)
{
    return (set.inverted ? sync3 : sync2) >= set.lowBound;
}

bool TRcCalibratorTDC::IsInPositiveBounds(double sync3, double sync2, const CalConstantsValue& set)
{
    return set.highBound >= (set.inverted ? sync2 : sync3);
}

bool TRcCalibratorTDC::IsInBounds(double sync3, double sync2, const CalConstantsValue& set)
{
    return IsInNegativeBounds(sync3, sync2, set) && IsInPositiveBounds(sync3, sync2, set);
}

bool TRcCalibratorTDC::IsRangeEnough(double sync3, double sync2, const CalConstantsValue& set)
{
    return (set.inverted ? sync2 - sync3 : sync3 - sync2) >= set.minRange;
}

TRcCalStatus& TRcCalibratorTDC::ReadTDCMinMax(double& sync2, double& sync3, TRcCalibratorMeasuresA* measures,
                                              const CalConstantsValue& set, TRcCalStatus& status)
{
    if (set.softwareMinMax) {
        int32_t minimum = 0;
        int32_t maximum = 0;
        measures->ReadTDCMinAndMaxSoftware(&minimum, &maximum, status);
        sync2 = minimum;
        sync3 = maximum;
        return status;
    }
    double deviation2 = 0.0;
    double deviation3 = 0.0;
    const auto readBoth = [&] {
        measures->ReadTDCAverage(&sync2, &deviation2, status);
        measures->AddCalFlag(MvCalSync3);
        measures->ReadTDCAverage(&sync3, &deviation3, status);
        measures->RemoveCalFlag(MvCalSync3);
    };
    measures->AddCalFlag(MvCalTrigOnFADC2);
    readBoth();
    if ((deviation2 > TdcNoisyDeviation || deviation3 > TdcNoisyDeviation) && set.doublePeakCheck) {
        measures->AddCalFlag(MvCalDelaySelectOn);
        readBoth();
        measures->RemoveCalFlag(MvCalDelaySelectOn);
    }
    measures->RemoveCalFlag(MvCalTrigOnFADC2);
    return status;
}

void TRcCalibratorTDC::PutRange(double adcRate, int32_t range, int32_t channel, int32_t recordRange)
{
    rangeToUse.Replace(adcRate, range);
    rangeToUse.AddCalInfo(adcRate, GetCalInfos(0.0, *this, channel, recordRange));
}

TRcCalStatus& TRcCalibratorTDC::Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                          const TRcCalFlags& flags, const TRcChanDesc& chanDesc,
                                          bool invertResync, TRcCalStatus& status)
{
    if (status.IsInterrupted() || measures == nullptr) {
        return status;
    }
    const TRcCalTdcFrame frame(*measures);
    if (!frame.IsValid()) {
        return status;
    }
    TRcBoardConfA* boardConf = frame.GetBoardConf();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Start();
    }
    const bool verbose = flags.IsVerbose();
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    const TRcCalTriggerSettings trigger(*measures, chanDesc);
    const int32_t channel = chanDesc.GetIntChanNbr();
    // An interrupted search must not leave a range or a time per code of a
    // search half done.
    const UTlInterpolator keptRanges = rangeToUse;
    const std::array<UTlInterpolator, NbrRanges> keptTimes = timePerBin;
    const MvCalControls added[] = {MvCalSyncOverride, MvCalCalibrateTDC,
                                   set.resyncOn ? MvCalResyncTDCOn : MvCalControls{},
                                   set.invertClk0 ? MvCalInvertClk0OutforCalTDC : MvCalControls{},
                                   invertResync ? MvCalInvertTDCResync : MvCalControls{}};
    // The reads' own flags that the caller had on stay on.
    std::vector<MvCalControls> readFlags;
    for (const MvCalControls flag : {MvCalTrigOnFADC2, MvCalSync3, MvCalDelaySelectOn}) {
        if (!boardConf->HasCalFlag(flag)) {
            readFlags.push_back(flag);
        }
    }
    // The flags live in the board configuration and the frame in the time
    // base: a run ended by an exception takes them off too, or the next
    // measures (the resynchronisation's Sync2) would be taken with them.
    // Each step runs even when an earlier one throws: a step left out would
    // leave its setting as the run made it.
    const auto leave = [&](TRcCalStatus& ending) {
        UTlRunEachStep(
            [&] {
                for (const MvCalControls flag : added) {
                    measures->RemoveCalFlag(flag);
                }
            },
            [&] {
                if (set.softwareMinMax) {
                    trigger.Restore();
                    measures->Update(false);
                }
            },
            [&] { frame.Restore(ending); });
    };
    int32_t iteration = 0;
    // Nor must an exception (out of memory) in a read: a board calibration
    // measures the TDC on each channel in turn, and its own put-back covers
    // only a run that stops before the TDC was measured at all. The frame's
    // own updates and the first computation of the configuration allocate
    // as much as the reads.
    try {
        frame.Enter();
        if (set.softwareMinMax) {
            trigger.TriggerOnChannelAtZero();
            measures->Update(false);
        }
        if (!status.IsInterrupted()) {
            measures->AcquireNothing_OnlyComputeConfig(status);
        }
        const double rate = boardConf->GetADCSampleRate();
        const double period = 1.0 / rate;
        const double span =
            period * 1e9 * (set.periods != 0 ? set.periods : 1.0 / boardConf->GetInterleaveFactor());
        PutRange(rate, set.rangeMin, channel, -1);
        int32_t range = std::clamp(rangeToUse.GetY_AsLong(rate), set.rangeMin, set.rangeMax);
        if (verbose) {
            std::string title;
            GetProgressInfoTitle(title, set.name, measures->GetChanConfCal(chanDesc), -1, measures, rate);
            log.Append(title.c_str());
        }
        for (const MvCalControls flag : added) {
            measures->AddCalFlag(flag);
        }
        SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 0);

        enum class Direction
        {
            None,
            Up,
            Down
        };
        Direction direction = Direction::None;
        for (; iteration < TdcMaxIterations && !status.IsInterrupted(); ++iteration) {
            PutRange(rate, range, channel, -1);
            double sync2 = 0.0;
            double sync3 = 0.0;
            ReadTDCMinMax(sync2, sync3, measures, set, status);
            bool ended = false;
            bool outOfBounds = false;
            bool shortRange = false;
            int32_t next = range;
            const bool lastMove = iteration > TdcLastMove;
            if (!IsInBounds(sync3, sync2, set)) {
                outOfBounds = true;
                if (!IsInNegativeBounds(sync3, sync2, set)) {
                    ended = range >= set.rangeMax || lastMove;
                    next = range + 1;
                    direction = Direction::Up;
                } else {
                    ended = range <= set.rangeMin || lastMove;
                    next = range - 1;
                    direction = Direction::Down;
                }
            } else {
                if (IsRangeEnough(sync3, sync2, set)) {
                    ended = true;
                } else {
                    shortRange = true;
                    ended = direction == Direction::Down || range >= set.rangeMax || lastMove;
                    next = range + 1;
                    direction = Direction::Up;
                }
                const double codes = set.inverted ? sync2 - sync3 : sync3 - sync2;
                if (codes > TdcMinPointRange) {
                    UTlInterpolator& table = timePerBin[static_cast<size_t>(range)];
                    table.Replace(period, span / (sync3 - sync2));
                    SetStatus(TRcCalStatus(TRcCalStatus::CalSucceedUnused), 0);
                    const TRcCalInfo record = GetCalInfos(0.0, *this, channel, range);
                    SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 0);
                    table.AddCalInfo(period, record);
                }
            }
            SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), iteration);
            shortRange = shortRange && set.warnShortRange;
            if (ended && shortRange) {
                SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), iteration);
                log.Append("WARNING TDC Calibration, range too short.\n");
            } else if (ended && outOfBounds) {
                SetStatus(TRcCalStatus(TRcCalStatus::CalFailed), iteration);
                log.Append("FAILED TDC Calibration, values out-of-bounds\n");
            }
            if (verbose || (ended && (shortRange || outOfBounds))) {
                char line[TdcLineSize] = "";
                UTlCrt::snprintf(line, sizeof line,
                                 "\t\titerationNb: %d, adcFreq: %d, TDCRange: %d, avg1: %d, avg2: %d , "
                                 "timePerBin [ps]: %f\n",
                                 iteration, static_cast<int32_t>(rate / 1e6), rangeToUse.GetY_AsLong(rate),
                                 static_cast<int32_t>(sync2), static_cast<int32_t>(sync3),
                                 timePerBin[static_cast<size_t>(range)].GetY(period) * 1000.0);
                log.Append(line);
            }
            PutRange(rate, range, channel, -1);
            if (ended) {
                timePerBin[static_cast<size_t>(range)].AddCalInfo(period,
                                                                  GetCalInfos(0.0, *this, channel, range));
                break;
            }
            range = next;
        }
    } catch (...) {
        rangeToUse = keptRanges;
        timePerBin = keptTimes;
        for (const MvCalControls flag : readFlags) {
            measures->RemoveCalFlag(flag);
        }
        // No acquisition to compute the configuration again on the way out.
        TRcCalStatus ending(TRcCalStatus::CalCancelled);
        leave(ending);
        throw;
    }
    if (status.IsInterrupted()) {
        rangeToUse = keptRanges;
        timePerBin = keptTimes;
        SetStatus(TRcCalStatus(status.Get()), iteration);
    }
    leave(status);
    status |= GetStatus();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
    return status;
}

bool TRcCalibratorTDC::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle&) const
{
    return fullScale == TdcCalFullScale;
}

bool TRcCalibratorTDC::CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style,
                                   bool done, bool extra) const
{
    if (style == 0) {
        return CalibrateMe(fullScale, style) && !done;
    }
    if (style == 1) {
        if (!(CalibrateMe(fullScale, style) && !done)) {
            return false;
        }
        return (adcRate > TdcRateLow && adcRate < TdcRateHigh) || extra;
    }
    return true;
}

DDrStatus TRcCalibratorTDC::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    std::vector<TRcCalTdcTables::Saved> tables;
    for (const UTlInterpolator& table : timePerBin) {
        tables.push_back({TdcTagTimePerBin, &table});
    }
    return TRcCalTdcTables::Save(buffer, rangeToUse, tables);
}

DDrStatus TRcCalibratorTDC::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    std::vector<TRcCalTdcTables::Loaded> tables;
    for (UTlInterpolator& table : timePerBin) {
        tables.push_back({TdcTagTimePerBin, &table});
    }
    return TRcCalTdcTables::Load(buffer, rangeToUse, tables);
}

std::string& TRcCalibratorTDC::GetCSVInfo(const std::string& prefix, std::string& out) const
{
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    rangeToUse.GetCSVInfo(prefix, "", "TDC", "Range to use", out, 1.0, false);
    for (int32_t range = set.rangeMin; range <= set.rangeMax; ++range) {
        timePerBin[static_cast<size_t>(range)].GetCSVInfo(prefix, "Range", "TDC", "TimePerBin [ns]", out, 1.0,
                                                          true);
    }
    return out;
}
