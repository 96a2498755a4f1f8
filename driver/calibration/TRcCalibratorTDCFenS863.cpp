#include "TRcCalibratorTDCFenS863.h"

#include "DDrBoardId.h"
#include "MvCalControls.h"
#include "MvCkState.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalTdcFrame.h"
#include "TRcCalTdcTables.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcTbSetup.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double FenNoisyDeviation = 10.0;
constexpr double FenExternalNeededRange = 10.0;
constexpr int32_t FenMaxIterations = 4;
constexpr double FenMaxTimePerBin = 10000.0;
constexpr std::size_t FenLineSize = 512;
constexpr signed char FenTagTimePerBin = 1;
constexpr signed char FenTagOffset = 2;
constexpr signed char FenTagRefCurrent = 3;
constexpr signed char FenTagDelay = 6;
const char* const FenRangeNames[] = {"0", "1", "2"};
constexpr TRcCalibratorTDCFenS863::RangeRecord FenUnusedRecord = {-1, -1.0, -1, -1, -1.0};

} // namespace

const TRcCalibratorTDCFenS863::CalConstantsValue TRcCalibratorTDCFenS863::allTDCConstants[NbrConstantSets] = {
    {4,
     3,
     {{{0, -20.25, 0, 0, 28.0},
       {0, 23.5, 0, 4095, 28.0},
       {0, 2.0, 0, 2048, 28.0},
       {1, 0.0, 0, 2048, 14.0},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     29.0,
     "TDC Fen863 Calibration"},
    {4,
     3,
     {{{0, 10.4, 0, 0, 26.4},
       {0, 39.4, 0, 4095, 26.4},
       {0, 18.0, 0, 2048, 26.4},
       {1, 16.3, 0, 2048, 13.2},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     80.0,
     "TDC Fen863 Calibration"},
    {4,
     3,
     {{{0, -2.0, 0, 0, 27.0},
       {0, 40.0, 0, 4095, 27.0},
       {0, 19.3, 0, 2048, 27.0},
       {1, 18.3, 0, 2048, 13.4},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     80.0,
     "TDC Fen863 FRT3066 Calibration"},
};

TRcCalibratorTDCFenS863::TRcCalibratorTDCFenS863(UTlTimer* calTimer, UTlAttrList& list,
                                                 const DDrBoardId& board, const CalConstants& set)
    : TRcCalibratorValueA(TypeTrigTdc), constants(set),
      m_tdcRange("m_tdcRange", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                 static_cast<int32_t>(board.GetValue() << 24)),
      m_timePerBinTDC("m_timePerBinTDC", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                      MvAttrVisibilityPrivate, static_cast<int32_t>(board.GetValue() << 24)),
      rangeToUse(GetCalConstantsValue(set).defaultRange), ranges(DefaultTables(GetCalConstantsValue(set))),
      timer(calTimer), attrList(list)
{
    m_tdcRange.Init(0, static_cast<int32_t>(m_rangeAvailable.size()), false, FenRangeNames,
                    m_rangeAvailable.data(), nullptr);
    m_timePerBinTDC.Init(0.0, 0.0, FenMaxTimePerBin);
    attrList.AddAttribute(&m_tdcRange);
    attrList.AddAttribute(&m_timePerBinTDC);
    GetTimePerBin(0.0);
}

TRcCalibratorTDCFenS863::~TRcCalibratorTDCFenS863()
{
    attrList.RemoveAttribute(&m_tdcRange);
    attrList.RemoveAttribute(&m_timePerBinTDC);
}

const TRcCalibratorTDCFenS863::CalConstantsValue&
TRcCalibratorTDCFenS863::GetCalConstantsValue(const CalConstants& set)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(set);
    return allTDCConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

std::array<TRcCalibratorTDCFenS863::RangeTables, TRcCalibratorTDCFenS863::NbrRecords>
TRcCalibratorTDCFenS863::DefaultTables(const CalConstantsValue& set)
{
    const auto tables = [](const RangeRecord& record) {
        return RangeTables{UTlInterpolator(record.timePerBinPs * 0.001), UTlInterpolator(record.offset),
                           UTlInterpolator(record.refCurrent), UTlInterpolator(record.delay)};
    };
    return {tables(set.ranges[0]), tables(set.ranges[1]), tables(set.ranges[2]), tables(set.ranges[3]),
            tables(set.ranges[4])};
}

void TRcCalibratorTDCFenS863::Clear()
{
    rangeToUse.Clear();
    ranges = DefaultTables(GetCalConstantsValue(constants));
}

double TRcCalibratorTDCFenS863::GetTDCPeriodsMeasured() const
{
    return GetCalConstantsValue(constants).periods;
}

int32_t TRcCalibratorTDCFenS863::GetRangeIndex(double adcRate) const
{
    // A calibration file may hold any range: it indexes the set's records.
    return std::clamp(rangeToUse.GetY_AsLong(adcRate), 0, GetCalConstantsValue(constants).nRanges - 1);
}

int32_t TRcCalibratorTDCFenS863::GetTDCOffset(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].offset.GetY_AsLong(adcRate);
}

int32_t TRcCalibratorTDCFenS863::GetTDCRefCurrent(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].refCurrent.GetY_AsLong(adcRate);
}

int32_t TRcCalibratorTDCFenS863::GetTDCConfig(double adcRate) const
{
    return GetCalConstantsValue(constants).ranges[static_cast<size_t>(GetRangeIndex(adcRate))].config;
}

int32_t TRcCalibratorTDCFenS863::GetTDCRangeToUse(double adcRate)
{
    m_tdcRange.Set(GetTDCConfig(adcRate), UTlAttrA::Consistency::UpdateAttribute);
    return m_tdcRange.Get();
}

double TRcCalibratorTDCFenS863::GetTimePerBin(double adcRate)
{
    const double seconds =
        ranges[static_cast<size_t>(GetRangeIndex(adcRate))].timePerBin.GetY_LinearFit(1.0 / adcRate) * 1e-9;
    m_timePerBinTDC.Set(std::clamp(seconds, 0.0, FenMaxTimePerBin), UTlAttrA::Consistency::UpdateAttribute);
    return m_timePerBinTDC.Get();
}

double TRcCalibratorTDCFenS863::GetRangeDelay(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].delay.GetY_LinearFit(adcRate) * 1e-9;
}

const UTlInterpolator& TRcCalibratorTDCFenS863::GetTimePerBinTable(int32_t range) const
{
    return ranges.at(static_cast<size_t>(range)).timePerBin;
}

void TRcCalibratorTDCFenS863::Put(UTlInterpolator& table, double x, double y, const TRcCalInfo& record)
{
    table.Remove(x);
    table.Add(x, y);
    table.AddCalInfo(x, record);
}

TRcCalStatus& TRcCalibratorTDCFenS863::ReadTDCMinMax(double& sync2, double& sync3,
                                                     TRcCalibratorMeasuresA* measures,
                                                     const CalConstantsValue& set, UTlLogFile& log,
                                                     TRcCalStatus& status)
{
    double deviation2 = 0.0;
    double deviation3 = 0.0;
    measures->AddCalFlag(MvCalTrigOnFADC2);
    measures->ReadTDCAverage(&sync2, &deviation2, status);
    measures->AddCalFlag(MvCalSync3);
    measures->ReadTDCAverage(&sync3, &deviation3, status);
    measures->RemoveCalFlag(MvCalSync3);
    const TRcBoardConfA* boardConf = measures->GetBoardConf();
    const double rateMHz = boardConf != nullptr ? boardConf->GetADCSampleRate() / 1e6 : 0.0;
    char line[FenLineSize] = "";
    if (deviation2 > FenNoisyDeviation || deviation3 > FenNoisyDeviation) {
        status |= TRcCalStatus::CalWarningSuccess;
        UTlCrt::snprintf(
            line, sizeof line,
            "%s, %s, ADC Rate %2.f [MS/s], measured sdevSync2 %f, sdevSync3 %f are higher than expected "
            "(should be < 10.0).\n",
            status.GetString().c_str(), set.name, rateMHz, deviation2, deviation3);
        log.Append(line);
    }
    const TRcTbSetup* tbSetup = measures->GetTimeBaseSetup();
    const bool external =
        tbSetup != nullptr && tbSetup->GetClockState(UTlVar::Status::Requested) != MvCkInternal;
    const double needed = external ? FenExternalNeededRange : set.minRange;
    if (needed > sync3 - sync2) {
        status |= TRcCalStatus::CalFailed;
        UTlCrt::snprintf(
            line, sizeof line,
            "%s, %s, ADC Rate %2.f [MS/s], range is too small, measure %.0f (should be > %.0f)\n",
            status.GetString().c_str(), set.name, rateMHz, sync3 - sync2, needed);
        log.Append(line);
    }
    measures->RemoveCalFlag(MvCalTrigOnFADC2);
    return status;
}

TRcCalStatus& TRcCalibratorTDCFenS863::Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                                 const TRcCalFlags& flags, const TRcChanDesc& chanDesc,
                                                 TRcCalStatus& status)
{
    if (status.IsInterrupted() || measures == nullptr) {
        return status;
    }
    const TRcCalTdcFrame frame(*measures);
    if (!frame.IsValid()) {
        return status;
    }
    const TRcTbSetup* tbSetup = frame.GetTimeBase();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Start();
    }
    const bool verbose = flags.IsVerbose();
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    frame.Enter();
    if (!status.IsInterrupted()) {
        measures->AcquireNothing_OnlyComputeConfig(status);
    }
    const double rate = frame.GetBoardConf()->GetADCSampleRate();
    const double period = 1.0 / rate;
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (verbose) {
        std::string title;
        GetProgressInfoTitle(title, set.name, measures->GetChanConfCal(chanDesc), -1, measures, rate);
        log.Append(title.c_str());
    }
    const bool internal = tbSetup->GetClockState(UTlVar::Status::Requested) == MvCkInternal;
    const double refFreq = tbSetup->GetExtClkRefFreq(UTlVar::Status::Requested);
    char line[FenLineSize] = "";
    if (!internal && refFreq < set.minRefFreq) {
        SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), 0);
        status |= TRcCalStatus::CalWarningSuccess;
        const TRcCalInfo record = GetCalInfos(0.0, *this, channel, 0);
        RangeTables& first = ranges[0];
        Put(first.timePerBin, period, 0.0, record);
        Put(rangeToUse, rate, 0.0, record);
        Put(first.offset, rate, 0.0, record);
        Put(first.refCurrent, rate, 0.0, record);
        Put(first.delay, rate, set.disabledDelay, record);
        UTlCrt::snprintf(
            line, sizeof line,
            "%s, %s, ADC Rate %2.f [MS/s], ExtCkContinous RefFreq is %.0f[MHz] (lower than %.0f[MHz]): "
            "TDC disabled.\n",
            status.GetString().c_str(), set.name, rate / 1e6, refFreq / 1e6, set.minRefFreq / 1e6);
        log.Append(line);
    } else {
        // A run cut short keeps the rate's points of before and reports
        // the interruption, not a range or a time per code half measured.
        const UTlInterpolator keptRanges = rangeToUse;
        const std::array<RangeTables, NbrRecords> keptTables = ranges;
        measures->AddCalFlag(MvCalSyncOverride);
        measures->AddCalFlag(MvCalCalibrateTDC);
        SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 0);
        measures->AddCalFlag(MvCalTrigOnFADC2);
        measures->AddCalFlag(MvCalSync3);
        int32_t range = set.nRanges - 1;
        int32_t steps = 0;
        bool found = false;
        bool saturated = false;
        while (!status.IsInterrupted() && GetIterationsNbr() <= FenMaxIterations) {
            const RangeRecord& record = set.ranges[static_cast<size_t>(range)];
            RangeTables& tables = ranges[static_cast<size_t>(range)];
            const TRcCalInfo info = GetCalInfos(0.0, *this, channel, range);
            Put(rangeToUse, rate, range, info);
            Put(tables.offset, rate, record.offset, info);
            Put(tables.refCurrent, rate, record.refCurrent, info);
            double position = 0.0;
            double deviation = 0.0;
            measures->ReadTDCAverage(&position, &deviation, status);
            if (verbose) {
                UTlCrt::snprintf(
                    line, sizeof line,
                    "\t\tConfig: %d, TDCRange: %d, adcFreq: %.1f[GS/s], TDCRefCurrent: %d, TDCOffset: %d, "
                    "sync3Pos: %f, sdev: %f\n",
                    range, record.config, rate / 1e9, record.refCurrent,
                    static_cast<int32_t>(tables.offset.GetY(rate)), position, deviation);
                log.Append(line);
            }
            found = position >= set.syncMin && position <= set.syncMax;
            saturated = position >= set.nbCodes - 1 || position <= 0;
            SetStatus(TRcCalStatus(TRcCalStatus::CalSucceedUnused), steps);
            const TRcCalInfo unused = GetCalInfos(0.0, *this, channel, range);
            tables.refCurrent.AddCalInfo(rate, unused);
            tables.offset.AddCalInfo(rate, unused);
            if (found || range == 0) {
                break;
            }
            --range;
            ++steps;
        }
        const TRcCalStatus::MvCalStatus verdict =
            found || !(internal || saturated) ? TRcCalStatus::CalSucceed : TRcCalStatus::CalFailed;
        SetStatus(TRcCalStatus(verdict), steps);
        RangeTables& tables = ranges[static_cast<size_t>(range)];
        const TRcCalInfo chosen = GetCalInfos(0.0, *this, channel, range);
        rangeToUse.AddCalInfo(rate, chosen);
        tables.refCurrent.AddCalInfo(rate, chosen);
        tables.offset.AddCalInfo(rate, chosen);
        measures->RemoveCalFlag(MvCalTrigOnFADC2);
        measures->RemoveCalFlag(MvCalSync3);

        TRcCalStatus local = GetStatus();
        double sync2 = 0.0;
        double sync3 = 0.0;
        if (!status.IsInterrupted()) {
            ReadTDCMinMax(sync2, sync3, measures, set, log, local);
            SetStatus(local, steps);
        }
        if (status.IsInterrupted() || local.IsInterrupted()) {
            rangeToUse = keptRanges;
            ranges = keptTables;
            SetStatus(TRcCalStatus(status.IsInterrupted() ? status.Get() : local.Get()), steps);
        } else {
            const double timePerBin = sync3 > sync2 ? period * 1e9 * set.periods / (sync3 - sync2) : 0.0;
            const TRcCalInfo final = GetCalInfos(0.0, *this, channel, range);
            Put(tables.timePerBin, period, timePerBin, final);
            Put(tables.delay, rate, set.ranges[static_cast<size_t>(range)].delay, final);
            if (verbose) {
                UTlCrt::snprintf(
                    line, sizeof line,
                    "\t\tFinal measure - ConfigNbr: %d, TDCRange: %d, adcFreq: %.1f[GS/s], TDCRefCurrent: "
                    "%d, TDCOffset: %d, timePerBin: %.5f[ps], delay: %f[ns] (min: %.0f max: %.0f)\n",
                    range, set.ranges[static_cast<size_t>(range)].config, rate / 1e9,
                    static_cast<int32_t>(tables.refCurrent.GetY(rate)),
                    static_cast<int32_t>(tables.offset.GetY(rate)), tables.timePerBin.GetY(period) * 1000.0,
                    tables.delay.GetY(rate), sync2, sync3);
                log.Append(line);
            }
            if (GetStatus().IsDisplay()) {
                UTlCrt::snprintf(
                    line, sizeof line,
                    "%s Calibration TDC, couldn't find a sufficient TDC range. Final measure - Config: %d, "
                    "TDCRange: %d, adcFreq: %.1f[GS/s], min (Sync2): %.0f, max (Sync3): %.0f (must be "
                    "between %d and %d) \n",
                    GetStatusString().c_str(), range, set.ranges[static_cast<size_t>(range)].config,
                    rate / 1e9, sync2, sync3, set.syncMin, set.syncMax);
                log.Append(line);
            }
        }
    }
    measures->RemoveCalFlag(MvCalCalibrateTDC);
    measures->RemoveCalFlag(MvCalSyncOverride);
    frame.Restore(status);
    status |= GetStatus();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
    return status;
}

DDrStatus TRcCalibratorTDCFenS863::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    std::vector<TRcCalTdcTables::Saved> tables;
    const int32_t nRanges = GetCalConstantsValue(constants).nRanges;
    for (int32_t range = 0; range < nRanges; ++range) {
        const RangeTables& ofRange = ranges[static_cast<size_t>(range)];
        tables.insert(tables.end(), {{FenTagTimePerBin, &ofRange.timePerBin},
                                     {FenTagOffset, &ofRange.offset},
                                     {FenTagRefCurrent, &ofRange.refCurrent},
                                     {FenTagDelay, &ofRange.delay}});
    }
    return TRcCalTdcTables::Save(buffer, rangeToUse, tables);
}

DDrStatus TRcCalibratorTDCFenS863::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    std::vector<TRcCalTdcTables::Loaded> tables;
    const int32_t nRanges = GetCalConstantsValue(constants).nRanges;
    for (int32_t range = 0; range < nRanges; ++range) {
        RangeTables& ofRange = ranges[static_cast<size_t>(range)];
        tables.insert(tables.end(), {{FenTagTimePerBin, &ofRange.timePerBin},
                                     {FenTagOffset, &ofRange.offset},
                                     {FenTagRefCurrent, &ofRange.refCurrent},
                                     {FenTagDelay, &ofRange.delay}});
    }
    return TRcCalTdcTables::Load(buffer, rangeToUse, tables);
}

std::string& TRcCalibratorTDCFenS863::GetCSVInfo(const std::string& prefix, std::string& out) const
{
    rangeToUse.GetCSVInfo(prefix, "", "TDC", "Range to use", out, 1.0, false);
    const int32_t nRanges = GetCalConstantsValue(constants).nRanges;
    for (int32_t range = 0; range < nRanges; ++range) {
        const RangeTables& tables = ranges[static_cast<size_t>(range)];
        tables.timePerBin.GetCSVInfo(prefix, "Range", "TDC", "TimePerBin [ns]", out, 1.0, true);
        tables.offset.GetCSVInfo(prefix, "Range", "TDC", "Offset", out, 1.0, false);
        tables.refCurrent.GetCSVInfo(prefix, "Range", "TDC", "Ref current", out, 1.0, false);
        tables.delay.GetCSVInfo(prefix, "Range", "TDC", "Delay [ns]", out, 1.0, false);
    }
    return out;
}
