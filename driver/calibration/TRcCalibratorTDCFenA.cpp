#include "TRcCalibratorTDCFenA.h"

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
#include "TRcCalTriggerSettings.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcTbSetup.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "UTlRunEachStep.h"
#include "UTlTimer.h"

#include <algorithm>

namespace {

constexpr double FenExternalNeededRange = 10.0;
constexpr double FenMaxTimePerBin = 10000.0;
constexpr int32_t FenSettlingAcquisitions = 3;
constexpr std::size_t FenLineSize = 512;
constexpr signed char FenTagTimePerBin = 1;
constexpr signed char FenTagOffset = 2;
constexpr signed char FenTagRefCurrent = 3;
const char* const FenRangeNames[] = {"0", "1", "2"};

} // namespace

TRcCalibratorTDCFenA::TRcCalibratorTDCFenA(UTlTimer* calTimer, UTlAttrList& list, const DDrBoardId& board,
                                           const Settings& settings, const Variant& variant)
    : TRcCalibratorValueA(TypeTrigTdc), m_settings(settings), m_variant(variant),
      m_tdcRange("m_tdcRange", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                 static_cast<int32_t>(board.GetValue() << 24)),
      rangeToUse(settings.defaultRange), ranges(DefaultTables()), timer(calTimer), attrList(list)
{
    m_tdcRange.Init(0, static_cast<int32_t>(m_rangeAvailable.size()), false, FenRangeNames,
                    m_rangeAvailable.data(), nullptr);
    attrList.AddAttribute(&m_tdcRange);
}

TRcCalibratorTDCFenA::~TRcCalibratorTDCFenA()
{
    attrList.RemoveAttribute(&m_tdcRange);
}

std::vector<TRcCalibratorTDCFenA::RangeTables> TRcCalibratorTDCFenA::DefaultTables() const
{
    std::vector<RangeTables> tables;
    for (const Record& record : m_settings.records) {
        tables.push_back(RangeTables{UTlInterpolator(record.timePerBinPs * 0.001),
                                     UTlInterpolator(record.offset), UTlInterpolator(record.refCurrent),
                                     UTlInterpolator(record.extra)});
    }
    return tables;
}

void TRcCalibratorTDCFenA::Clear()
{
    rangeToUse.Clear();
    ranges = DefaultTables();
}

double TRcCalibratorTDCFenA::GetTDCPeriodsMeasured() const
{
    return m_settings.periods;
}

int32_t TRcCalibratorTDCFenA::GetRangeIndex(double adcRate) const
{
    // A calibration file may hold any range: it indexes the set's records.
    return std::clamp(rangeToUse.GetY_AsLong(adcRate), 0, m_settings.nRanges - 1);
}

int32_t TRcCalibratorTDCFenA::GetTDCOffset(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].offset.GetY_AsLong(adcRate);
}

int32_t TRcCalibratorTDCFenA::GetTDCRefCurrent(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].refCurrent.GetY_AsLong(adcRate);
}

int32_t TRcCalibratorTDCFenA::GetTDCConfig(double adcRate) const
{
    return m_settings.records[static_cast<size_t>(GetRangeIndex(adcRate))].config;
}

int32_t TRcCalibratorTDCFenA::GetTDCRangeToUse(double adcRate)
{
    m_tdcRange.Set(GetTDCConfig(adcRate), UTlAttrA::Consistency::UpdateAttribute);
    return m_tdcRange.Get();
}

double TRcCalibratorTDCFenA::TimePerBinAt(double adcRate) const
{
    const double seconds =
        ranges[static_cast<size_t>(GetRangeIndex(adcRate))].timePerBin.GetY_LinearFit(1.0 / adcRate) * 1e-9;
    return std::clamp(seconds, 0.0, FenMaxTimePerBin);
}

const UTlInterpolator& TRcCalibratorTDCFenA::ExtraTableAt(double adcRate) const
{
    return ranges[static_cast<size_t>(GetRangeIndex(adcRate))].extra;
}

const UTlInterpolator& TRcCalibratorTDCFenA::GetTimePerBinTable(int32_t range) const
{
    return ranges.at(static_cast<size_t>(range)).timePerBin;
}

void TRcCalibratorTDCFenA::Put(UTlInterpolator& table, double x, double y, const TRcCalInfo& record)
{
    table.Replace(x, y);
    table.AddCalInfo(x, record);
}

TRcCalStatus& TRcCalibratorTDCFenA::ReadTDCMinMax(double& sync2, double& sync3,
                                                  TRcCalibratorMeasuresA* measures, UTlLogFile& log,
                                                  TRcCalStatus& status)
{
    double deviation2 = 0.0;
    double deviation3 = 0.0;
    measures->AddCalFlag(MvCalTrigOnFADC2);
    measures->ReadTDCAverage(&sync2, &deviation2, status);
    measures->AddCalFlag(MvCalSync3);
    measures->ReadTDCAverage(&sync3, &deviation3, status);
    measures->RemoveCalFlag(MvCalSync3);
    measures->RemoveCalFlag(MvCalTrigOnFADC2);
    const TRcBoardConfA* boardConf = measures->GetBoardConf();
    const double rateMHz = boardConf != nullptr ? boardConf->GetADCSampleRate() / 1e6 : 0.0;
    char line[FenLineSize] = "";
    if (deviation2 > m_variant.noiseLimit || deviation3 > m_variant.noiseLimit) {
        status |= TRcCalStatus::CalWarningSuccess;
        UTlCrt::snprintf(line, sizeof line,
                         "%s, %s, ADC Rate %2.f [MS/s], measured sdevSync2 %f, sdevSync3 %f are higher than "
                         "expected (should be < %.1f).\n",
                         status.GetString().c_str(), m_settings.name, rateMHz, deviation2, deviation3,
                         m_variant.noiseLimit);
        log.Append(line);
    }
    const TRcTbSetup* tbSetup = measures->GetTimeBaseSetup();
    const bool external =
        tbSetup != nullptr && tbSetup->GetClockState(UTlVar::Status::Requested) != MvCkInternal;
    const double needed = external ? FenExternalNeededRange : m_settings.minRange;
    if (needed > sync3 - sync2) {
        status |= TRcCalStatus::CalFailed;
        UTlCrt::snprintf(
            line, sizeof line,
            "%s, %s, ADC Rate %2.f [MS/s], range is too small, measure %.0f (should be > %.0f)\n",
            status.GetString().c_str(), m_settings.name, rateMHz, sync3 - sync2, needed);
        log.Append(line);
    }
    return status;
}

void TRcCalibratorTDCFenA::DisableAt(double rate, double period, int32_t channel, double refFreq,
                                     TRcCalStatus& status, UTlLogFile& log)
{
    SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), 0);
    status |= TRcCalStatus::CalWarningSuccess;
    const TRcCalInfo record = GetCalInfos(0.0, *this, channel, 0);
    RangeTables& first = ranges[0];
    Put(first.timePerBin, period, 0.0, record);
    Put(rangeToUse, rate, 0.0, record);
    Put(first.offset, rate, 0.0, record);
    Put(first.refCurrent, rate, 0.0, record);
    Put(first.extra, rate, m_settings.disabledExtra, record);
    char line[FenLineSize] = "";
    UTlCrt::snprintf(
        line, sizeof line,
        "%s, %s, ADC Rate %2.f [MS/s], ExtCkContinous RefFreq is %.0f[MHz] (lower than %.0f[MHz]): "
        "TDC disabled.\n",
        status.GetString().c_str(), m_settings.name, rate / 1e6, refFreq / 1e6, m_settings.minRefFreq / 1e6);
    log.Append(line);
}

void TRcCalibratorTDCFenA::Search(TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                                  bool internal, double rate, int32_t channel, TRcCalStatus& status)
{
    // A run cut short keeps the rate's points of before and reports the
    // interruption, not a range or a time per code half measured.
    const UTlInterpolator keptRanges = rangeToUse;
    const std::vector<RangeTables> keptTables = ranges;
    // A read that throws (out of memory) ends the run as well: the range
    // under trial must not stay in force.
    try {
        SearchRanges(measures, log, verbose, internal, rate, channel, status, keptRanges, keptTables);
    } catch (...) {
        rangeToUse = keptRanges;
        ranges = keptTables;
        throw;
    }
}

void TRcCalibratorTDCFenA::SearchRanges(TRcCalibratorMeasuresA* measures, UTlLogFile& log, bool verbose,
                                        bool internal, double rate, int32_t channel, TRcCalStatus& status,
                                        const UTlInterpolator& keptRanges,
                                        const std::vector<RangeTables>& keptTables)
{
    const double period = 1.0 / rate;
    const auto syncFlags = [&](bool on) {
        if (on) {
            measures->AddCalFlag(MvCalTrigOnFADC2);
            measures->AddCalFlag(MvCalSync3);
        } else {
            measures->RemoveCalFlag(MvCalTrigOnFADC2);
            measures->RemoveCalFlag(MvCalSync3);
        }
    };
    SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 0);
    syncFlags(true);
    if (m_variant.ownTrigger) {
        for (int32_t i = 0; i < FenSettlingAcquisitions; ++i) {
            measures->AcquireTDC_WaitEnd(status);
        }
        syncFlags(false);
    }
    char line[FenLineSize] = "";
    int32_t range = m_settings.nRanges - 1;
    int32_t steps = 0;
    bool found = false;
    bool saturated = false;
    while (!status.IsInterrupted() && GetIterationsNbr() <= m_variant.maxIterations) {
        const Record& record = m_settings.records[static_cast<size_t>(range)];
        RangeTables& tables = ranges[static_cast<size_t>(range)];
        const TRcCalInfo info = GetCalInfos(0.0, *this, channel, range);
        Put(rangeToUse, rate, range, info);
        Put(tables.offset, rate, record.offset, info);
        Put(tables.refCurrent, rate, record.refCurrent, info);
        double position = 0.0;
        double deviation = 0.0;
        if (m_variant.ownTrigger) {
            syncFlags(true);
        }
        measures->ReadTDCAverage(&position, &deviation, status);
        if (m_variant.ownTrigger) {
            syncFlags(false);
        }
        if (verbose) {
            UTlCrt::snprintf(
                line, sizeof line,
                "\t\tConfig: %d, TDCRange: %d, adcFreq: %.1f[GS/s], TDCRefCurrent: %d, TDCOffset: %d, "
                "sync3Pos: %f, sdev: %f\n",
                range, record.config, rate / 1e9, record.refCurrent,
                static_cast<int32_t>(tables.offset.GetY(rate)), position, deviation);
            log.Append(line);
        }
        found = position >= m_settings.syncMin && position <= m_settings.syncMax;
        saturated = position >= m_settings.nbCodes - 1 || position <= 0;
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
    const Record& record = m_settings.records[static_cast<size_t>(range)];
    const TRcCalInfo chosen = GetCalInfos(0.0, *this, channel, range);
    rangeToUse.AddCalInfo(rate, chosen);
    tables.refCurrent.AddCalInfo(rate, chosen);
    tables.offset.AddCalInfo(rate, chosen);
    if (!m_variant.ownTrigger) {
        syncFlags(false);
    }

    TRcCalStatus local = GetStatus();
    double sync2 = 0.0;
    double sync3 = 0.0;
    if (!status.IsInterrupted()) {
        ReadTDCMinMax(sync2, sync3, measures, log, local);
        SetStatus(local, steps);
    }
    if (status.IsInterrupted() || local.IsInterrupted()) {
        rangeToUse = keptRanges;
        ranges = keptTables;
        SetStatus(TRcCalStatus(status.IsInterrupted() ? status.Get() : local.Get()), steps);
        return;
    }
    const double timePerBin = sync3 > sync2 ? period * 1e9 * m_settings.periods / (sync3 - sync2) : 0.0;
    const TRcCalInfo final = GetCalInfos(0.0, *this, channel, range);
    Put(tables.timePerBin, period, timePerBin, final);
    Put(tables.extra, rate, m_variant.storesWidth ? sync3 - sync2 : record.extra, final);
    if (verbose) {
        const int32_t refCurrent = static_cast<int32_t>(tables.refCurrent.GetY(rate));
        const int32_t offset = static_cast<int32_t>(tables.offset.GetY(rate));
        const double picoseconds = tables.timePerBin.GetY(period) * 1000.0;
        if (m_variant.storesWidth) {
            UTlCrt::snprintf(
                line, sizeof line,
                "\t\tFinal measure - ConfigNbr: %d, TDCRange: %d, adcFreq: %.1f[GS/s], TDCRefCurrent: "
                "%d, TDCOffset: %d, timePerBin: %.5f[ps] (min: %.0f max: %.0f width: %.0f)\n",
                range, record.config, rate / 1e9, refCurrent, offset, picoseconds, sync2, sync3,
                sync3 - sync2);
        } else {
            UTlCrt::snprintf(
                line, sizeof line,
                "\t\tFinal measure - ConfigNbr: %d, TDCRange: %d, adcFreq: %.1f[GS/s], TDCRefCurrent: "
                "%d, TDCOffset: %d, timePerBin: %.5f[ps], delay: %f[ns] (min: %.0f max: %.0f)\n",
                range, record.config, rate / 1e9, refCurrent, offset, picoseconds, tables.extra.GetY(rate),
                sync2, sync3);
        }
        log.Append(line);
    }
    if (GetStatus().IsDisplay()) {
        UTlCrt::snprintf(
            line, sizeof line,
            "%s Calibration TDC, couldn't find a sufficient TDC range. Final measure - Config: %d, "
            "TDCRange: %d, adcFreq: %.1f[GS/s], min (Sync2): %.0f, max (Sync3): %.0f (must be "
            "between %d and %d) \n",
            GetStatusString().c_str(), range, record.config, rate / 1e9, sync2, sync3, m_settings.syncMin,
            m_settings.syncMax);
        log.Append(line);
    }
}

TRcCalStatus& TRcCalibratorTDCFenA::Calibrate(TRcCalibratorMeasuresA* measures, UTlLogFile& log,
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
    const TRcCalTriggerSettings trigger(*measures, chanDesc);
    // The flags live in the board configuration and the frame in the time
    // base: a run ended by an exception (out of memory) takes them off too.
    // Each step runs even when an earlier one throws: a step left out would
    // leave its setting as the run made it.
    const auto leave = [&](TRcCalStatus& ending) {
        UTlRunEachStep(
            [&] {
                measures->RemoveCalFlag(MvCalCalibrateTDC);
                measures->RemoveCalFlag(MvCalSyncOverride);
            },
            [&] {
                if (m_variant.ownTrigger) {
                    trigger.Restore();
                    measures->Update(false);
                }
            },
            [&] { frame.Restore(ending); });
    };
    // The frame's own updates of the time base allocate as much as a read.
    try {
        frame.Enter();
        if (m_variant.ownTrigger) {
            trigger.TriggerOnChannelAtZero();
            measures->Update(false);
        }
        if (!status.IsInterrupted()) {
            measures->AcquireNothing_OnlyComputeConfig(status);
        }
        const double rate = frame.GetBoardConf()->GetADCSampleRate();
        const int32_t channel = chanDesc.GetIntChanNbr();
        if (verbose) {
            std::string title;
            GetProgressInfoTitle(title, m_settings.name, measures->GetChanConfCal(chanDesc), -1, measures,
                                 rate);
            log.Append(title.c_str());
        }
        const bool internal = tbSetup->GetClockState(UTlVar::Status::Requested) == MvCkInternal;
        const double refFreq = tbSetup->GetExtClkRefFreq(UTlVar::Status::Requested);
        if (!internal && refFreq < m_settings.minRefFreq) {
            DisableAt(rate, 1.0 / rate, channel, refFreq, status, log);
        } else {
            measures->AddCalFlag(MvCalSyncOverride);
            measures->AddCalFlag(MvCalCalibrateTDC);
            Search(measures, log, verbose, internal, rate, channel, status);
        }
    } catch (...) {
        measures->RemoveCalFlag(MvCalTrigOnFADC2);
        measures->RemoveCalFlag(MvCalSync3);
        // No acquisition to compute the configuration again on the way out.
        TRcCalStatus ending(TRcCalStatus::CalCancelled);
        leave(ending);
        throw;
    }
    leave(status);
    status |= GetStatus();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
    return status;
}

DDrStatus TRcCalibratorTDCFenA::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    std::vector<TRcCalTdcTables::Saved> tables;
    for (int32_t range = 0; range < m_settings.nRanges; ++range) {
        const RangeTables& ofRange = ranges[static_cast<size_t>(range)];
        tables.insert(tables.end(), {{FenTagTimePerBin, &ofRange.timePerBin},
                                     {FenTagOffset, &ofRange.offset},
                                     {FenTagRefCurrent, &ofRange.refCurrent},
                                     {m_variant.extraTag, &ofRange.extra}});
    }
    return TRcCalTdcTables::Save(buffer, rangeToUse, tables);
}

DDrStatus TRcCalibratorTDCFenA::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    std::vector<TRcCalTdcTables::Loaded> tables;
    for (int32_t range = 0; range < m_settings.nRanges; ++range) {
        RangeTables& ofRange = ranges[static_cast<size_t>(range)];
        tables.insert(tables.end(), {{FenTagTimePerBin, &ofRange.timePerBin},
                                     {FenTagOffset, &ofRange.offset},
                                     {FenTagRefCurrent, &ofRange.refCurrent},
                                     {m_variant.extraTag, &ofRange.extra}});
    }
    return TRcCalTdcTables::Load(buffer, rangeToUse, tables);
}

std::string& TRcCalibratorTDCFenA::GetCSVInfo(const std::string& prefix, std::string& out) const
{
    rangeToUse.GetCSVInfo(prefix, "", "TDC", "Range to use", out, 1.0, false);
    for (int32_t range = 0; range < m_settings.nRanges; ++range) {
        const RangeTables& tables = ranges[static_cast<size_t>(range)];
        tables.timePerBin.GetCSVInfo(prefix, "Range", "TDC", "TimePerBin [ns]", out, 1.0, true);
        tables.offset.GetCSVInfo(prefix, "Range", "TDC", "Offset", out, 1.0, false);
        tables.refCurrent.GetCSVInfo(prefix, "Range", "TDC", "Ref current", out, 1.0, false);
        tables.extra.GetCSVInfo(prefix, "Range", "TDC", m_variant.extraTitle, out, 1.0, false);
    }
    return out;
}
