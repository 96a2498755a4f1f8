#pragma once

#include <cstdint>
#include <memory>
#include <string>

template <typename T> class UTlAttrDoubleFunction;
class UTlAttrList;

// Statistics of a repeatedly timed section: number of runs, total, minimum,
// maximum, mean and standard deviation of the durations in microseconds.
// Durations come from the monotonic clock, so a change of the time of day
// never shows up as a run; every sum is 64-bit, so long runs never wrap.
// A named timer publishes its statistics as six read-only profiling
// attributes "<name>_TotTime", "_TotCalls", "_Mean", "_Min", "_Max" and
// "_Sdev". One thread uses a timer at a time.
class UTlTimer
{
public:
    // Whether the summary starts with the timer's name.
    enum Display : int32_t
    {
        ShowName = 0,
        HideName = 1
    };

    // What the minimum reads while no run was stopped.
    static constexpr double NoRunMinimum = 4294967295.0;

    UTlTimer();
    explicit UTlTimer(bool printAtEnd);
    explicit UTlTimer(const char* name);
    UTlTimer(const UTlTimer&) = delete;
    UTlTimer& operator=(const UTlTimer&) = delete;
    virtual ~UTlTimer();

    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    void Reset();
    void Init();

    uint64_t GetTotalTime() const { return m_totalTime; }
    // Microseconds since the start of the run under way, which goes on; 0
    // when the timer is not started.
    int64_t GetRunningTime() const;
    double GetTotTime() const;
    double GetTotCalls() const;
    double GetMin() const;
    double GetMax() const;
    double GetMean() const;
    double GetSdev() const;
    void ComputeSdevAndMean() const;
    // The text stays valid until the next call on the same timer.
    const char* GetTotalTimeString(Display display) const;

    void AddAttributes(UTlAttrList& list);
    void RemoveAttributes(UTlAttrList& list);

protected:
    // Microseconds on the monotonic clock.
    virtual int64_t Now() const;

private:
    using Attribute = UTlAttrDoubleFunction<UTlTimer>;
    static constexpr int AttributeCount = 6;

    void CreateAttributes();
    uint64_t MinimumForDisplay() const;

    bool m_printAtEnd = false;
    bool m_started = false;
    int64_t m_startTime = 0;
    double m_sumOfSquares = 0.0;
    uint64_t m_minimum = 0;
    uint64_t m_maximum = 0;
    uint32_t m_numberOfStarts = 0;
    uint64_t m_totalTime = 0;
    mutable double m_mean = 0.0;
    mutable double m_sdev = 0.0;
    std::string m_name;
    mutable std::string m_summary;
    std::unique_ptr<Attribute> m_attributes[AttributeCount];
};
