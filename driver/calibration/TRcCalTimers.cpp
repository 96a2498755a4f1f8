#include "TRcCalTimers.h"

#include "DDrStatus.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

const char* const TRcCalTimers::s_timerNames[NbrTimers] = {
    "TRcCalibratorDelay",
    "TRcCalibratorGain",
    "TRcCalibratorIBias",
    "TRcCalibratorOffset",
    "TRcCalibratorOffsetRelAndGain",
    "TRcCalibratorOffsetRelative",
    "TRcCalibratorSampEffDtCycle",
    "TRcCalibratorSampEffFir",
    "TRcCalibratorTDC",
    "TRcCalibratorTDCFenS863",
    "TRcCalibratorTDCBrisa",
    "TRcCalibratorTDCResynch",
    "TRcCalibratorTrigger",
};

TRcCalTimers::TRcCalTimers(UTlAttrList&)
{
    for (int32_t timer = 0; timer < NbrTimers; ++timer) {
        m_timers[static_cast<size_t>(timer)] = std::make_unique<UTlTimer>(s_timerNames[timer]);
    }
}

TRcCalTimers::~TRcCalTimers() = default;

UTlTimer* TRcCalTimers::Get(const Timer& timer) const
{
    if (timer < 0 || timer >= NbrTimers) {
        return nullptr;
    }
    return m_timers[static_cast<size_t>(timer)].get();
}

void TRcCalTimers::Reset()
{
    for (const auto& timer : m_timers) {
        timer->Reset();
    }
}

void TRcCalTimers::Output(UTlLogFile& logFile) const
{
    for (const auto& timer : m_timers) {
        if (timer->GetTotCalls() != 0.0) {
            logFile.Append(timer->GetTotalTimeString(UTlTimer::ShowName));
        }
    }
}
