#pragma once

#include "FailingAllocationsScope.h"
#include "MV_StatusEmitter.h"

#include <QObject>

// Memory runs out from a point of a walk over the instruments on, the
// allocations of Qt's own libraries served (Qt does not survive their
// failure): at the announcement of the walk's progress, or at its last step.
class SC_FailingFromProgress
{
public:
    SC_FailingFromProgress(MV_StatusEmitter& emitter, int lastStep)
    {
        const auto arm = [] {
            failing_allocations::failed = false;
            failing_allocations::uncountedObject = "libQt6";
            failing_allocations::allocationsUntilFailure = 1;
        };
        m_connection = lastStep == 0
                           ? QObject::connect(&emitter, &MV_StatusEmitter::sig_setProgress, &emitter, arm)
                           : QObject::connect(&emitter, &MV_StatusEmitter::sig_progress, &emitter,
                                              [arm, lastStep](int step) {
                                                  if (step == lastStep) {
                                                      arm();
                                                  }
                                              });
    }
    ~SC_FailingFromProgress()
    {
        QObject::disconnect(m_connection);
        failing_allocations::allocationsUntilFailure = 0;
        failing_allocations::uncountedObject = nullptr;
    }
    SC_FailingFromProgress(const SC_FailingFromProgress&) = delete;
    SC_FailingFromProgress& operator=(const SC_FailingFromProgress&) = delete;

private:
    QMetaObject::Connection m_connection;
};
