#include "UTlInterpolator.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorValueA.h"
#include "UTlCrt.h"
#include "UTlFitterLinear.h"
#include "UTlFunc.h"
#include "Z_Exception.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double interpolatorRelativeTolerance = 1e-15;
constexpr double interpolatorMinDeviation = 1e-15;
constexpr unsigned interpolatorLineSize = 256;
constexpr signed char interpolatorWithRecord = 1;
constexpr signed char interpolatorWithoutRecord = 0;
constexpr int16_t interpolatorNoNumber = -2;
constexpr int8_t interpolatorNoIndex = -1;

bool InterpolatorIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

void InterpolatorCoordinateStats(const std::map<double, double>& points, bool useX,
                                 UTlInterpolator::Stats& stats)
{
    const double n = static_cast<double>(points.size());
    double sum = 0.0;
    double sumOfSquares = 0.0;
    for (const auto& [x, y] : points) {
        const double v = useX ? x : y;
        sum += v;
        sumOfSquares += v * v;
    }
    const double mean = sum / n;
    double squaredDeviations = 0.0;
    for (const auto& [x, y] : points) {
        const double v = useX ? x : y;
        squaredDeviations += (v - mean) * (v - mean);
    }
    stats.sum = sum;
    stats.mean = mean;
    stats.variance = squaredDeviations / n;
    stats.stdDevFromDeviations =
        (std::fabs(stats.variance) > interpolatorMinDeviation) ? std::sqrt(stats.variance) : 0.0;
    // The mean of the squares less the square of the mean is never below 0
    // but for rounding, which leaves values without spread a little below it:
    // those have no deviation either.
    const double fromSquares = sumOfSquares / n - mean * mean;
    stats.stdDevFromSquares = (fromSquares >= interpolatorMinDeviation) ? std::sqrt(fromSquares) : 0.0;
}

const char* InterpolatorText(const char* text)
{
    return (text == nullptr) ? "" : text;
}

} // namespace

UTlInterpolator::UTlInterpolator(double defaultY) : defaultY(defaultY) {}

UTlInterpolator::~UTlInterpolator() = default;

void UTlInterpolator::Clear()
{
    points.clear();
    calInfos.clear();
}

bool UTlInterpolator::IsEmpty() const
{
    return points.empty();
}

// An X that is not a number orders against no other: the maps take it for
// the key they meet first and would give it that key's value or record.
void UTlInterpolator::Add(double x, double y)
{
    if (std::isnan(x))
        return;
    points.insert_or_assign(x, y);
}

bool UTlInterpolator::Remove(double x)
{
    // Relative, so that a rate computed again in another way still finds
    // its point.
    const double tolerance = interpolatorRelativeTolerance * std::fabs(x);
    const auto erased =
        std::erase_if(points, [&](const auto& point) { return std::fabs(point.first - x) < tolerance; });
    return erased > 0;
}

void UTlInterpolator::Replace(double x, double y)
{
    if (std::isnan(x))
        return;
    // The new point's node is made before any point goes.
    std::map<double, double> made{{x, y}};
    Remove(x);
    const auto inserted = points.insert(made.extract(made.begin()));
    if (!inserted.inserted)
        inserted.position->second = y;
}

void UTlInterpolator::AddCalInfo(double x, const TRcCalInfo& info)
{
    if (std::isnan(x))
        return;
    calInfos.insert_or_assign(x, info);
}

TRcCalInfo UTlInterpolator::GetCalInfo(double x) const
{
    if (std::isnan(x))
        return TRcCalInfo();
    const auto found = calInfos.find(x);
    return (found == calInfos.end()) ? TRcCalInfo() : found->second;
}

double UTlInterpolator::GetY(double x) const
{
    if (points.empty())
        return defaultY;
    if (points.size() == 1)
        return points.begin()->second;
    const auto found = points.lower_bound(x);
    if (found == points.begin())
        return found->second;
    if (found == points.end())
        return std::prev(found)->second;
    const auto& [x1, y1] = *found;
    const auto& [x0, y0] = *std::prev(found);
    if (x == x1 || y1 == y0)
        return y1;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

int32_t UTlInterpolator::GetY_AsLong(double x) const
{
    return UTlFunc::RoundClip_f64Tos32(GetY(x));
}

double UTlInterpolator::GetY_LinearFit(double x) const
{
    if (points.size() < 2)
        return GetY(x);
    const UTlFitterLinear::Line line = UTlFitterLinear::FitLine(points);
    return line.intercept + line.slope * x;
}

int32_t UTlInterpolator::GetY_LinearFit_AsLong(double x) const
{
    return UTlFunc::RoundClip_f64Tos32(GetY_LinearFit(x));
}

void UTlInterpolator::GetStats(Stats& xStats, Stats& yStats) const
{
    xStats = Stats();
    yStats = Stats();
    if (points.size() < 2)
        return;
    InterpolatorCoordinateStats(points, true, xStats);
    InterpolatorCoordinateStats(points, false, yStats);
}

DDrStatus UTlInterpolator::CalSaveTo(TRcCalBinFileBufferOut& out) const
{
    // A count the byte cannot hold would leave the reader out of step with
    // everything after the table: refuse it before writing anything.
    if (points.size() > MaxSavedPoints)
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    DDrStatus result;
    try {
        out.PutChar(static_cast<signed char>(points.size()));
        for (const auto& [x, y] : points) {
            const auto info = calInfos.find(x);
            if (info != calInfos.end()) {
                out.PutChar(interpolatorWithRecord);
                result.KeepWorse(info->second.CalSaveTo(out));
            } else {
                out.PutChar(interpolatorWithoutRecord);
            }
            out.PutDouble(x);
            out.PutDouble(y);
        }
    } catch (const Z_Exception& exception) {
        return static_cast<int32_t>(exception.ErrorCode());
    }
    return result;
}

DDrStatus UTlInterpolator::LoadPoint(TRcCalBinFileBufferIn& in)
{
    DDrStatus result;
    signed char flag = 0;
    result.KeepWorse(in.Get_s8(&flag));
    if (InterpolatorIsError(result))
        return result;
    TRcCalInfo info;
    const bool withRecord = flag == interpolatorWithRecord;
    if (withRecord)
        result.KeepWorse(info.CalLoadFrom(in));
    double x = 0.0;
    double y = 0.0;
    result.KeepWorse(in.Get_f64(&x));
    result.KeepWorse(in.Get_f64(&y));
    // A point whose bytes did not all arrive is not entered.
    if (InterpolatorIsError(result))
        return result;
    // An X that is not a number orders against no other: entered, it would
    // take the place of the table's points and their values.
    if (std::isnan(x))
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    Replace(x, y);
    if (withRecord)
        AddCalInfo(x, info);
    return result;
}

DDrStatus UTlInterpolator::CalLoadFrom(TRcCalBinFileBufferIn& in)
{
    signed char count = 0;
    DDrStatus result = in.Get_s8(&count);
    if (InterpolatorIsError(result))
        return result;
    for (signed char i = 0; i < count && !InterpolatorIsError(result); ++i)
        result.KeepWorse(LoadPoint(in));
    return result;
}

std::string UTlInterpolator::CSVLine(double x, double y, double scale, bool invert, const char* indexPrefix,
                                     const char* infoName, const char* category) const
{
    double h = x * scale;
    if (invert)
        h = (h == 0.0) ? 0.0 : 1.0 / h;
    char line[interpolatorLineSize] = "";
    const auto found = calInfos.find(x);
    if (found == calInfos.end()) {
        UTlCrt::snprintf(line, sizeof line, ",,,,,,,,,%f,%g\n", h, y);
        return line;
    }
    const TRcCalInfo& info = found->second;
    char number[interpolatorLineSize] = "";
    if (info.intChan != interpolatorNoNumber)
        UTlCrt::snprintf(number, sizeof number, "%d", info.intChan);
    char index[interpolatorLineSize] = "";
    if (info.nbr != interpolatorNoIndex)
        UTlCrt::snprintf(index, sizeof index, "%s %d", InterpolatorText(indexPrefix), info.nbr);
    char temperature[interpolatorLineSize] = "";
    if (info.boardTemp != 0.0f)
        UTlCrt::snprintf(temperature, sizeof temperature, "%.1f", static_cast<double>(info.boardTemp));
    const std::string time = TRcCalibratorValueA::GetTimeString(info.time);
    const std::string verdict = info.status.GetString();
    UTlCrt::snprintf(line, sizeof line, ",%s,%s,%s,%s,%s,%s,%d,%s,%f,%g\n", number, index,
                     InterpolatorText(infoName), InterpolatorText(category), temperature, time.c_str(),
                     info.iterNb, verdict.c_str(), h, y);
    return line;
}

std::string& UTlInterpolator::GetCSVInfo(const std::string& prefix, const char* indexPrefix,
                                         const char* infoName, const char* category, std::string& out,
                                         double scale, bool invert) const
{
    for (const auto& [x, y] : points)
        out += prefix + CSVLine(x, y, scale, invert, indexPrefix, infoName, category);
    return out;
}
