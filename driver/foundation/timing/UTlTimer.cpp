#include "UTlTimer.h"

#include "UTlAttrDoubleFunction.h"
#include "UTlAttrList.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace {

constexpr uint64_t NoStoppedRun = std::numeric_limits<uint64_t>::max();
// A run too short for the clock still took some time.
constexpr uint64_t ShortestRunMicroseconds = 30;
constexpr size_t TimerSummarySize = 256;
constexpr double MicrosecondsToSeconds = 1e-6;

struct TimerStatistic
{
    const char* suffix;
    double (UTlTimer::*getter)() const;
};

constexpr TimerStatistic TimerStatistics[] = {
    {"_TotTime", &UTlTimer::GetTotTime}, {"_TotCalls", &UTlTimer::GetTotCalls}, {"_Mean", &UTlTimer::GetMean},
    {"_Min", &UTlTimer::GetMin},         {"_Max", &UTlTimer::GetMax},           {"_Sdev", &UTlTimer::GetSdev},
};

} // namespace

UTlTimer::UTlTimer()
{
    Init();
}

UTlTimer::UTlTimer(bool printAtEnd) : m_printAtEnd(printAtEnd)
{
    Init();
}

UTlTimer::UTlTimer(const char* name) : m_name(name != nullptr ? name : "")
{
    Init();
    if (!m_name.empty()) {
        CreateAttributes();
    }
}

UTlTimer::~UTlTimer()
{
    if (m_printAtEnd) {
        std::printf("UTlTimer: %s\n", GetTotalTimeString(HideName));
    }
}

void UTlTimer::CreateAttributes()
{
    static_assert(std::size(TimerStatistics) == AttributeCount);
    for (int i = 0; i < AttributeCount; ++i) {
        const std::string name = m_name + TimerStatistics[i].suffix;
        m_attributes[i] = std::make_unique<Attribute>(this, TimerStatistics[i].getter, nullptr, name.c_str(),
                                                      MvAttrAccessReadOnly, MvAttrCategoryProfiling,
                                                      MvAttrVisibilityPrivate, 0, name.c_str());
    }
}

int64_t UTlTimer::Now() const
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count();
}

void UTlTimer::Start()
{
    m_startTime = Now();
    m_started = true;
    ++m_numberOfStarts;
}

void UTlTimer::Stop()
{
    if (!m_started) {
        return;
    }
    const int64_t elapsed = Now() - m_startTime;
    const uint64_t run = elapsed > 0 ? static_cast<uint64_t>(elapsed) : ShortestRunMicroseconds;
    m_totalTime += run;
    m_sumOfSquares += static_cast<double>(run) * static_cast<double>(run);
    if (run < m_minimum) {
        m_minimum = run;
    }
    if (run > m_maximum) {
        m_maximum = run;
    }
    m_started = false;
}

int64_t UTlTimer::GetRunningTime() const
{
    return m_started ? std::max<int64_t>(0, Now() - m_startTime) : 0;
}

void UTlTimer::Reset()
{
    m_sumOfSquares = 0.0;
    m_mean = 0.0;
    m_sdev = 0.0;
    m_numberOfStarts = 0;
    m_totalTime = 0;
    m_maximum = 0;
    m_minimum = NoStoppedRun;
    m_startTime = 0;
    m_started = false;
}

void UTlTimer::Init()
{
    Reset();
}

double UTlTimer::GetTotTime() const
{
    return static_cast<double>(m_totalTime);
}

double UTlTimer::GetTotCalls() const
{
    return m_numberOfStarts;
}

double UTlTimer::GetMin() const
{
    return static_cast<double>(MinimumForDisplay());
}

double UTlTimer::GetMax() const
{
    return static_cast<double>(m_maximum);
}

double UTlTimer::GetMean() const
{
    ComputeSdevAndMean();
    return m_mean;
}

double UTlTimer::GetSdev() const
{
    ComputeSdevAndMean();
    return m_sdev;
}

uint64_t UTlTimer::MinimumForDisplay() const
{
    return m_minimum == NoStoppedRun ? static_cast<uint64_t>(NoRunMinimum) : m_minimum;
}

void UTlTimer::ComputeSdevAndMean() const
{
    if (m_numberOfStarts == 0) {
        return;
    }
    m_mean = static_cast<double>(m_totalTime) / m_numberOfStarts;
    // Rounding can leave a tiny negative variance where the true one is 0.
    const double variance = m_sumOfSquares / m_numberOfStarts - m_mean * m_mean;
    m_sdev = variance > 0.0 ? std::sqrt(variance) : 0.0;
}

const char* UTlTimer::GetTotalTimeString(Display display) const
{
    ComputeSdevAndMean();
    m_summary.clear();
    if (display == ShowName && !m_name.empty()) {
        m_summary = m_name + ": ";
    }
    const double seconds = static_cast<double>(m_totalTime) * MicrosecondsToSeconds;
    char text[TimerSummarySize];
    const Z_CLocaleScope cLocale;
    if (m_numberOfStarts == 0) {
        std::snprintf(text, sizeof text, "Empty");
    } else if (m_numberOfStarts == 1) {
        std::snprintf(text, sizeof text, "%.3f [sec]", seconds);
    } else {
        std::snprintf(text, sizeof text,
                      "total: %.3f[sec], called: %" PRIu32 " times, average: %g[us], sdev: %f, min: %" PRIu64
                      "[us], max: %" PRIu64 "[us]",
                      seconds, m_numberOfStarts, m_mean, m_sdev, MinimumForDisplay(), m_maximum);
    }
    m_summary += text;
    m_summary += '\n';
    return m_summary.c_str();
}

void UTlTimer::AddAttributes(UTlAttrList& list)
{
    for (const auto& attribute : m_attributes) {
        list.AddAttribute(attribute.get());
    }
}

void UTlTimer::RemoveAttributes(UTlAttrList& list)
{
    for (const auto& attribute : m_attributes) {
        list.RemoveAttribute(attribute.get());
    }
}
