#pragma once

#include "IC_RequestHandle.h"

#include <QByteArray>
#include <QEvent>

class IC_Waveform;

// Carries a reply, followed by a copy of the request it answers, through the
// event queue to the waveform that asked, so that it is handled later in
// the waveform's thread and never inside the call that sent the request.
class IC_ForwardReplyEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(65432);

    IC_ForwardReplyEvent(IC_RequestHandle requestId, const QByteArray& reply);

    IC_RequestHandle RequestId() const { return requestId; }
    const QByteArray& Reply() const { return reply; }

    // Hands a forwarded reply to the waveform's reply handler, which lets no
    // exception out; false for events of any other type.
    static bool Deliver(QEvent* event, IC_Waveform& waveform);

private:
    IC_RequestHandle requestId;
    QByteArray reply;
};
