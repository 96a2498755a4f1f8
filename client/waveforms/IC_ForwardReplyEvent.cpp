#include "IC_ForwardReplyEvent.h"

#include "IC_Waveform.h"

#include <exception>

IC_ForwardReplyEvent::IC_ForwardReplyEvent(IC_RequestHandle requestId, const QByteArray& reply)
    : QEvent(EventType), requestId(requestId), reply(reply)
{}

bool IC_ForwardReplyEvent::Deliver(QEvent* event, IC_Waveform& waveform)
{
    if (event->type() != EventType)
        return false;
    const auto* forwarded = static_cast<IC_ForwardReplyEvent*>(event);
    // The event comes from the host's event loop, where an exception let
    // out ends the program: a reply whose handling runs out of memory is
    // dropped, as one that does not read.
    try {
        waveform.handleReply(forwarded->RequestId(), forwarded->Reply());
    } catch (const std::exception&) {
    }
    return true;
}
