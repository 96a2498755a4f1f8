#pragma once

#include "IC_RequestHandle.h"

#include <QByteArray>
#include <QObject>

// The reply signal of one trace: the groups that hold the trace listen to
// it. A reply handed on is followed by the request it answers.
class IC_Signal : public QObject
{
    Q_OBJECT

public:
    IC_Signal() = default;

signals:
    void signal(IC_RequestHandle requestId, QByteArray reply, QByteArray request);
};
