#include "StepLatch.h"

#include <QThread>

void StepLatch::Pass()
{
    if (hold.exchange(false)) {
        reached = true;
        while (!release) {
            QThread::msleep(1);
        }
    }
}
