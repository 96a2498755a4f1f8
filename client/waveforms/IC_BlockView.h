#pragma once

#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"

#include <QByteArray>

#include <optional>

// Views on the request and reply blocks the waveform side keeps in byte
// arrays; each stays inside the block's size word.
class IC_BlockView
{
public:
    static const uint8_t* Bytes(const QByteArray& block)
    {
        return reinterpret_cast<const uint8_t*>(block.constData());
    }
    static MVP_TraceDataReply Reply(const QByteArray& block)
    {
        return MVP_TraceDataReply(Bytes(block), static_cast<size_t>(block.size()));
    }
    static MVP_TraceDataRequest Request(const QByteArray& block)
    {
        return MVP_TraceDataRequest(Bytes(block), static_cast<size_t>(block.size()));
    }
    // The request that follows a reply of the given size in the array.
    static MVP_TraceDataRequest RequestBehind(const QByteArray& block, uint32_t replySize)
    {
        return MVP_TraceDataRequest(Bytes(block) + replySize, static_cast<size_t>(block.size()) - replySize);
    }
    // The first part of a request's trace group, when there is one.
    static std::optional<MVP_TracePart> FirstPart(const QByteArray& request);
};
