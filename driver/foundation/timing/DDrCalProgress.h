#pragma once

#include "DDrProgress.h"
#include "UTlMutex.h"

#include <cstdint>

// The progress of a calibration, published as "calProgress", with the cancel
// request that another thread raises while the calibration runs under the
// instrument's lock. Only the calibration state crosses threads, so only it
// is guarded, by the object's own mutex.
class DDrCalProgress : public DDrProgress
{
public:
    DDrCalProgress();

    void Start();
    // Also drops a cancel request that came too late.
    void End();
    // A request while no calibration runs is lost.
    void Cancel();
    bool IsCalibrateCancel() const;

private:
    enum State : int32_t
    {
        Idle = 0,
        Calibrating = 1,
        CancelRequested = 2
    };

    mutable UTlMutex m_mutex;
    int32_t m_state = Idle;
};
