#include "IC_IWaveformGroup.h"

#include "IC_BlockView.h"
#include "IC_DataDescriptor.h"
#include "IC_DescriptorCodec.h"
#include "IC_ErrorText.h"
#include "IC_LiveWaveformGroup.h"
#include "IC_StaticWaveformGroup.h"
#include "IC_Status.h"
#include "IC_Waveform.h"
#include "IC_WaveformManager.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr const char* NoGroup = "No waveform has been added to group";
constexpr const char* UnknownTrace = "Unknown trace identifier";
constexpr const char* UnknownRequest = "Unknown request identifier";

IC_WaveformGroup* MakeGroup(const QString& groupIdText, bool live)
{
    const QUuid groupId = QUuid::fromString(groupIdText);
    if (live)
        return new IC_LiveWaveformGroup(groupId);
    return new IC_StaticWaveformGroup(groupId);
}

} // namespace

IC_IWaveformGroup::IC_IWaveformGroup(const QString& groupIdText, bool live)
    : m_group(MakeGroup(groupIdText, live))
{}

IC_IWaveformGroup::~IC_IWaveformGroup()
{
    Close();
}

void IC_IWaveformGroup::Close()
{
    delete m_group;
    m_group = nullptr;
}

QString IC_IWaveformGroup::AddIWaveform(const QString& traceID)
{
    return m_group == nullptr ? IC_ErrorText::Waveform(NoGroup) : m_group->AddIWaveform(traceID);
}

QString IC_IWaveformGroup::RemoveIWaveform(const QString& traceID)
{
    return m_group == nullptr ? IC_ErrorText::Waveform(NoGroup) : m_group->RemoveIWaveform(traceID);
}

QString IC_IWaveformGroup::Member(const QString& traceID, IC_Waveform*& trace) const
{
    if (m_group == nullptr)
        return IC_ErrorText::Waveform(NoGroup);
    trace = m_group->FindWaveform(traceID);
    return trace == nullptr ? IC_ErrorText::Waveform(UnknownTrace) : QString();
}

QString IC_IWaveformGroup::AddMetadataRequest(const QString& traceID, IC_RequestHandle& handle)
{
    IC_Waveform* trace = nullptr;
    if (QString failure = Member(traceID, trace); !failure.isEmpty())
        return failure;
    return m_group->AddRequest(traceID, trace->MetadataRequest(), handle, false);
}

QString IC_IWaveformGroup::AddDataRangeRequest(const QString& traceID, int32_t segment, int32_t first,
                                               int32_t last, IC_RequestHandle& handle, bool raw)
{
    IC_Waveform* trace = nullptr;
    if (QString failure = Member(traceID, trace); !failure.isEmpty())
        return failure;
    int32_t count = 0;
    if (!IC_Waveform::RangeCount(first, last, count))
        return IC_ErrorText::Waveform("Bad sample range");
    trace->SetRaw(raw);
    return m_group->AddRequest(traceID, trace->DataRangeRequest(segment, first, count), handle, raw);
}

QString IC_IWaveformGroup::AddEnvelopeRequest(const QString& traceID, int32_t segment, int32_t* boundaries,
                                              int32_t count, IC_RequestHandle& handle, bool raw)
{
    IC_Waveform* trace = nullptr;
    if (QString failure = Member(traceID, trace); !failure.isEmpty())
        return failure;
    if (count < 0 || (count > 0 && boundaries == nullptr))
        return IC_ErrorText::Waveform("Bad boundary count");
    trace->SetRaw(raw);
    return m_group->AddRequest(traceID, trace->EnvelopeRequest(segment, boundaries, count), handle, raw);
}

QString IC_IWaveformGroup::AddPersistenceMatrixRequest(const QString& traceID, double xMinimum,
                                                       double xMaximum, int xSize, double yMinimum,
                                                       double yMaximum, int ySize, IC_RequestHandle& handle)
{
    IC_Waveform* trace = nullptr;
    if (QString failure = Member(traceID, trace); !failure.isEmpty())
        return failure;
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(0, xMinimum, xMaximum, xSize, yMinimum, yMaximum, ySize);
    request.SetHeaderParameters(trace->HeaderWords(0, trace->lastMvNum()));
    return m_group->AddRequest(traceID, request.Bytes(), handle, false);
}

QString IC_IWaveformGroup::SendAllRequests()
{
    return m_group == nullptr ? IC_ErrorText::Waveform(NoGroup) : m_group->SendAllRequests();
}

void IC_IWaveformGroup::ClearAllRequests()
{
    if (m_group != nullptr)
        m_group->ClearAllRequests();
}

QString IC_IWaveformGroup::StoredPair(const IC_RequestHandle& handle, const char* noTrace,
                                      IC_Waveform*& trace, QByteArray& reply, QByteArray& request) const
{
    if (m_group == nullptr)
        return IC_ErrorText::Waveform(NoGroup);
    trace = m_group->WaveformOfRequest(handle);
    if (trace == nullptr)
        return IC_ErrorText::Waveform(noTrace);
    return m_group->Reply(handle, reply, request);
}

QString IC_IWaveformGroup::GetMetadataReply(const IC_RequestHandle& handle, IC_DataDescriptor& descriptor)
{
    IC_Waveform* trace = nullptr;
    QByteArray reply;
    QByteArray request;
    if (QString failure = StoredPair(handle, UnknownTrace, trace, reply, request); !failure.isEmpty())
        return failure;
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (view.IsWellFormed() && view.Metadata() != nullptr) {
        trace->TakeReplyMetadata(reply);
        MVP_TraceDataReply::TraceMetaData::Image image;
        std::memcpy(image.data(), view.Metadata(), image.size());
        descriptor = IC_DescriptorCodec::Descriptor(MVP_TraceDataReply::TraceMetaData::FromImage(image));
        trace->NoteWidthTold(descriptor.bytesPerSample);
    }
    return QString();
}

QString IC_IWaveformGroup::GetDataRangeReply(const IC_RequestHandle& handle, void* buffer,
                                             IC_SegmentDescriptor& descriptor)
{
    IC_Waveform* trace = nullptr;
    QByteArray reply;
    QByteArray request;
    if (QString failure = StoredPair(handle, UnknownRequest, trace, reply, request); !failure.isEmpty())
        return failure;
    const auto part = IC_BlockView::FirstPart(request);
    if (!part)
        return IC_ErrorText::Waveform(UnknownRequest);
    // The reply was delivered with the raw choice of its own request, which
    // a later request on the trace may have changed since: it is read with
    // that choice too.
    trace->SetRaw(m_group->RawOfRequest(handle));
    // A last sample past 32 bits cannot match the part's count: the
    // decoding refuses it.
    const auto last = static_cast<int32_t>(std::clamp<int64_t>(int64_t{part->First()} + part->Count() - 1,
                                                               std::numeric_limits<int32_t>::min(),
                                                               std::numeric_limits<int32_t>::max()));
    return trace->DataRangeFromReply(reply, request, part->Segment(), part->First(), last, buffer,
                                     descriptor);
}

QString IC_IWaveformGroup::GetEnvelopeReply(const IC_RequestHandle& handle, void* buffer,
                                            IC_SegmentDescriptor& descriptor)
{
    IC_Waveform* trace = nullptr;
    QByteArray reply;
    QByteArray request;
    if (QString failure =
            StoredPair(handle, "IC_IWaveformGroup::GetEnvelopeReply: Null waveform", trace, reply, request);
        !failure.isEmpty())
        return failure;
    const MVP_TraceDataRequest view = IC_BlockView::Request(request);
    if (request.isEmpty() || !view.IsWellFormed())
        return IC_ErrorText::Waveform("IC_IWaveformGroup::GetEnvelopeReply: Null trace data request");
    if (!view.FirstGroup())
        return IC_ErrorText::Waveform("IC_IWaveformGroup::GetEnvelopeReply: Null YTReq");
    const auto part = IC_BlockView::FirstPart(request);
    if (!part)
        return IC_ErrorText::Waveform("IC_IWaveformGroup::GetEnvelopeReply: Null YTReqEnv");
    trace->SetRaw(m_group->RawOfRequest(handle));
    std::vector<int32_t> boundaries;
    if (part->Kind() == MVP_TracePart::Envelope) {
        for (int32_t k = 0; k < part->IndexCount(); ++k)
            boundaries.push_back(part->Index(k));
    }
    return trace->EnvelopeFromReply(reply, request, part->Segment(), boundaries.data(), part->IndexCount(),
                                    buffer, descriptor);
}

QString IC_IWaveformGroup::GetPersistenceReply(const IC_RequestHandle& handle, int32_t& first,
                                               int32_t& second, int32_t& third, int32_t& fourth, void* buffer)
{
    IC_Waveform* trace = nullptr;
    QByteArray reply;
    QByteArray request;
    if (QString failure = StoredPair(handle, UnknownRequest, trace, reply, request); !failure.isEmpty())
        return failure;
    const MVP_TraceDataRequest view = IC_BlockView::Request(request);
    const uint8_t* part = view.IsWellFormed() && view.PersistencePart() ? view.PersistenceAddress() : nullptr;
    return trace->PersistenceFromReply(reply, part, first, second, third, fourth, buffer);
}

bool IC_IWaveformGroup::GetReplyError(const IC_RequestHandle& handle, int32_t& code, QString& message)
{
    IC_Waveform* trace = nullptr;
    QByteArray reply;
    QByteArray request;
    if (!StoredPair(handle, UnknownRequest, trace, reply, request).isEmpty())
        return false;
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    const MVP_TraceDataRequest requestView = IC_BlockView::Request(request);
    if (!view.IsWellFormed())
        return false;
    if (view.ReplyKind() == 0) {
        code = static_cast<int32_t>(IC_Status::RequestRefused);
        message = QObject::tr("Unable to treat the request.");
        return true;
    }
    const int32_t kind = requestView.IsWellFormed() ? requestView.Kind() : -1;
    if (view.ReplyKind() == MVP_TraceDataReply::MetadataOnly &&
        (kind == MVP_TraceDataRequest::TraceData || kind == MVP_TraceDataRequest::Persistence)) {
        code = static_cast<int32_t>(IC_Status::ReplyOnlyMetadata);
        message = QObject::tr("The reply contains only metadata.");
        return true;
    }
    return false;
}

void IC_IWaveformGroup::RegisterCallbackForReply(void (*callback)())
{
    if (m_group != nullptr)
        m_group->RegisterCallbackForReply(callback);
}

const IC_IWaveform* IC_IWaveformGroup::IWaveform(const QString& traceID) const
{
    if (m_group == nullptr)
        return nullptr;
    IC_Waveform* trace = m_group->FindWaveform(traceID);
    return trace == nullptr ? nullptr : IC_WaveformManager::TheWaveformMgr()->IWaveform(trace);
}

QString IC_IWaveformGroup::CurrentMetadata(const QString& traceID, IC_DataDescriptor& descriptor) const
{
    IC_Waveform* trace = nullptr;
    if (QString failure = Member(traceID, trace); !failure.isEmpty())
        return failure;
    descriptor = IC_DescriptorCodec::Descriptor(trace->getMetadata());
    trace->NoteWidthTold(descriptor.bytesPerSample);
    return QString();
}
