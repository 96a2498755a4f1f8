#include "TRcReadDataTimer.h"

#include "UTlAttrList.h"

namespace {

constexpr const char* TimerNames[TRcReadDataTimer::NbrTimers] = {
    "readDataTiming_Between",        "readDataTiming_Overall",     "readDataTiming_ReadStatus",
    "readDataTiming_ReadDescriptor", "readDataTiming_Checks",      "readDataTiming_ReadingPreparation",
    "readDataTiming_Read",           "readDataTiming_AfterReading"};

// The phases the summary names, after the overall time.
struct SummaryItem
{
    const char* label;
    TRcReadDataTimer::Phase phase;
};
constexpr SummaryItem SummaryItems[] = {{"ReadStatus: ", TRcReadDataTimer::PhaseReadStatus},
                                        {"ReadDescriptor: ", TRcReadDataTimer::PhaseReadDescriptor},
                                        {"Checks: ", TRcReadDataTimer::PhaseChecks},
                                        {"ReadingPreparation: ", TRcReadDataTimer::PhaseReadingPreparation},
                                        {"Read: ", TRcReadDataTimer::PhaseRead},
                                        {"AfterReading: ", TRcReadDataTimer::PhaseAfterReading}};

} // namespace

TRcReadDataTimer::TRcReadDataTimer()
    : m_enabled(0, "m_isEnabled", MvAttrAccessReadWrite, MvAttrCategoryProfiling, MvAttrVisibilityPrivate, 0,
                "readDataTimingEnabled"),
      m_nbrBytes(0.0, "m_nbrBytes", MvAttrAccessReadOnly, MvAttrCategoryProfiling, MvAttrVisibilityPrivate, 0,
                 "readDataTimingNbrBytes"),
      m_timerString(this, &TRcReadDataTimer::GetString, nullptr, "m_timerString", MvAttrAccessReadOnly,
                    MvAttrCategoryProfiling, MvAttrVisibilityPrivate, 0, "readDataTimingStr")
{}

TRcReadDataTimer::~TRcReadDataTimer() = default;

UTlTimer* TRcReadDataTimer::Timer(Phase phase) const
{
    if (phase < PhaseBetween || phase > PhaseAfterReading) {
        return nullptr;
    }
    return m_timers[static_cast<size_t>(phase - PhaseBetween)].get();
}

const UTlTimer* TRcReadDataTimer::GetTimer(Phase phase) const
{
    return Timer(phase);
}

void TRcReadDataTimer::ClosePhase()
{
    if (UTlTimer* timer = Timer(m_phase); timer != nullptr && m_phase != PhaseNone) {
        timer->Stop();
    }
}

void TRcReadDataTimer::NextPhase(Phase phase)
{
    if (!IsEnabled()) {
        return;
    }
    ClosePhase();
    m_phase = phase;
    if (UTlTimer* timer = Timer(phase); timer != nullptr) {
        timer->Start();
        m_timed = true;
    }
}

void TRcReadDataTimer::StartOverall()
{
    if (!IsEnabled()) {
        return;
    }
    if (UTlTimer* overall = Timer(PhaseOverall); overall != nullptr) {
        overall->Start();
        m_timed = true;
    }
    m_nbrBytes.Set(0.0, UTlAttrA::Consistency::SetOnly);
    if (UTlTimer* between = Timer(PhaseBetween); between != nullptr) {
        between->Stop();
        between->Start();
        m_timed = true;
    }
}

void TRcReadDataTimer::StartReadStatus()
{
    if (!IsEnabled()) {
        return;
    }
    m_phase = PhaseReadStatus;
    if (UTlTimer* timer = Timer(PhaseReadStatus); timer != nullptr) {
        timer->Start();
        m_timed = true;
    }
}

void TRcReadDataTimer::StopReadStatus_StartReadDescriptors()
{
    NextPhase(PhaseReadDescriptor);
}

void TRcReadDataTimer::StopReadDescriptors_StartChecks()
{
    NextPhase(PhaseChecks);
}

void TRcReadDataTimer::StopChecks_StartPrepareRead()
{
    NextPhase(PhaseReadingPreparation);
}

void TRcReadDataTimer::StopPrepareRead_StartRead(double bytes)
{
    if (!IsEnabled()) {
        return;
    }
    NextPhase(PhaseRead);
    m_nbrBytes.Set(bytes, UTlAttrA::Consistency::SetOnly);
}

void TRcReadDataTimer::StopRead_StartAfterReading()
{
    NextPhase(PhaseAfterReading);
}

void TRcReadDataTimer::StopAfterReading()
{
    if (!IsEnabled()) {
        return;
    }
    ClosePhase();
    m_phase = PhaseNone;
}

int32_t TRcReadDataTimer::ExitReadData(int32_t code)
{
    if (IsEnabled() && m_phase >= PhaseReadStatus) {
        ClosePhase();
        m_phase = PhaseNone;
    }
    return code;
}

const DDrStatus& TRcReadDataTimer::ExitReadData(const DDrStatus& status)
{
    ExitReadData(status.GetCode());
    return status;
}

void TRcReadDataTimer::StopOverall()
{
    if (!IsEnabled()) {
        // Timers only run while enabled: once reset they stay so, and the
        // reads that follow cost no resets.
        if (m_timed) {
            Reset();
        }
        return;
    }
    if (UTlTimer* overall = Timer(PhaseOverall); overall != nullptr) {
        overall->Stop();
    }
}

void TRcReadDataTimer::Reset()
{
    for (const std::unique_ptr<UTlTimer>& timer : m_timers) {
        if (timer != nullptr) {
            timer->Reset();
        }
    }
    m_timed = false;
}

void TRcReadDataTimer::AddAttributes(UTlAttrList& list)
{
    for (int32_t index = 0; index < NbrTimers; ++index) {
        std::unique_ptr<UTlTimer>& timer = m_timers[static_cast<size_t>(index)];
        if (timer == nullptr) {
            timer = std::make_unique<UTlTimer>(TimerNames[index]);
            timer->AddAttributes(list);
        }
    }
    list.AddAttribute(&m_nbrBytes);
    list.AddAttribute(&m_timerString);
    list.AddAttribute(&m_enabled);
}

void TRcReadDataTimer::RemoveAttributes(UTlAttrList& list)
{
    for (std::unique_ptr<UTlTimer>& timer : m_timers) {
        if (timer != nullptr) {
            timer->RemoveAttributes(list);
            timer.reset();
        }
    }
    m_phase = PhaseNone;
    list.RemoveAttribute(&m_nbrBytes);
    list.RemoveAttribute(&m_timerString);
    list.RemoveAttribute(&m_enabled);
}

const char* TRcReadDataTimer::GetString() const
{
    const auto total = [this](Phase phase) -> std::string {
        const UTlTimer* timer = Timer(phase);
        return timer != nullptr ? timer->GetTotalTimeString(UTlTimer::HideName) : "";
    };
    m_summary = "ReadDataTimings, Overall: " + total(PhaseOverall);
    for (const SummaryItem& item : SummaryItems) {
        m_summary += item.label;
        m_summary += total(item.phase);
    }
    return m_summary.c_str();
}
