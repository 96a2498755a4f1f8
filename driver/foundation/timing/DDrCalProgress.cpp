#include "DDrCalProgress.h"

#include "UTlMutexLocker.h"

DDrCalProgress::DDrCalProgress() : DDrProgress("calProgress") {}

void DDrCalProgress::Start()
{
    const UTlMutexLocker lock(&m_mutex);
    m_state = Calibrating;
}

void DDrCalProgress::End()
{
    const UTlMutexLocker lock(&m_mutex);
    m_state = Idle;
}

void DDrCalProgress::Cancel()
{
    const UTlMutexLocker lock(&m_mutex);
    if (m_state != Idle) {
        m_state = CancelRequested;
    }
}

bool DDrCalProgress::IsCalibrateCancel() const
{
    const UTlMutexLocker lock(&m_mutex);
    return m_state == CancelRequested;
}
