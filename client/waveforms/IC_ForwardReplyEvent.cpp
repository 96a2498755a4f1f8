#include "IC_ForwardReplyEvent.h"

#include "IC_Waveform.h"

IC_ForwardReplyEvent::IC_ForwardReplyEvent(IC_RequestHandle requestId, const QByteArray& reply)
    : QEvent(EventType), requestId(requestId), reply(reply)
{}

bool IC_ForwardReplyEvent::Deliver(QEvent* event, IC_Waveform& waveform)
{
    if (event->type() != EventType)
        return false;
    const auto* forwarded = static_cast<IC_ForwardReplyEvent*>(event);
    waveform.handleReply(forwarded->RequestId(), forwarded->Reply());
    return true;
}
