#include "IC_IWaveform.h"

#include "IC_DataDescriptor.h"
#include "IC_DescriptorCodec.h"
#include "IC_ErrorText.h"
#include "IC_LiveWaveform.h"
#include "IC_StaticWaveform.h"
#include "IC_Status.h"
#include "IC_WaveformManager.h"

#include <new>

namespace {

constexpr const char* ManagerClosed = "The waveform manager of this waveform is closed";

} // namespace

IC_IWaveform::IC_IWaveform(const QString& traceID, const QString& uuidText, const QString& ownerUuidText,
                           QString serverAddress, int integer)
    : m_waveform(new IC_LiveWaveform(traceID, uuidText, ownerUuidText, IC_WaveformManager::TheWaveformMgr(),
                                     std::move(serverAddress), integer))
{}

IC_IWaveform::IC_IWaveform(const QString& traceID, const QString& uuidText, const QUuid& owner, int integer)
    : m_waveform(new IC_StaticWaveform(traceID, uuidText, owner,
                                       IC_WaveformManager::TheWaveformMgr()->StaticData(traceID),
                                       IC_WaveformManager::TheWaveformMgr(), integer))
{}

IC_IWaveform::~IC_IWaveform()
{
    Close();
}

void IC_IWaveform::Close()
{
    if (m_waveform == nullptr)
        return;
    // A stop of the server's persistence counting that finds no memory is
    // given up: the waveform goes all the same, as a close does not throw.
    try {
        m_waveform->releasePersistence();
    } catch (const std::bad_alloc&) {
    }
    delete m_waveform;
    m_waveform = nullptr;
}

QString IC_IWaveform::Metadata(IC_DataDescriptor& descriptor)
{
    if (m_waveform == nullptr)
        return IC_ErrorText::Waveform(ManagerClosed);
    m_waveform->RequestMetadata();
    if (!m_waveform->hasValidMetaData())
        return IC_ErrorText::Waveform("Waveform has no valid metadata");
    descriptor = IC_DescriptorCodec::Descriptor(m_waveform->getMetadata());
    m_waveform->NoteWidthTold(descriptor.bytesPerSample);
    return QString();
}

QString IC_IWaveform::GetDataRange(int32_t segment, int32_t first, int32_t last, bool raw, void* buffer,
                                   IC_SegmentDescriptor& descriptor)
{
    if (m_waveform == nullptr)
        return IC_ErrorText::Waveform(ManagerClosed);
    int32_t count = 0;
    if (!IC_Waveform::RangeCount(first, last, count))
        return IC_ErrorText::Waveform("Bad sample range");
    const QByteArray request = m_waveform->DataRangeRequest(segment, first, count);
    m_waveform->SetRaw(raw);
    QByteArray reply;
    if (!m_waveform->requestSyncData(request, reply))
        return IC_ErrorText::Of(IC_Status::ServerCommunicationError,
                                "Unable to send a synchronous request (waveform Rq).");
    return m_waveform->DataRangeFromReply(reply, request, segment, first, last, buffer, descriptor);
}

QString IC_IWaveform::GetEnvelope(int32_t segment, int32_t* boundaries, int32_t count, bool raw, void* buffer,
                                  IC_SegmentDescriptor& descriptor)
{
    if (m_waveform == nullptr)
        return IC_ErrorText::Waveform(ManagerClosed);
    if (count < 0 || (count > 0 && boundaries == nullptr))
        return IC_ErrorText::Waveform("Bad boundary count");
    const QByteArray request = m_waveform->EnvelopeRequest(segment, boundaries, count);
    m_waveform->SetRaw(raw);
    QByteArray reply;
    if (!m_waveform->requestSyncData(request, reply))
        return IC_ErrorText::Of(IC_Status::ServerCommunicationError, "Unable to send synchronous request.");
    return m_waveform->EnvelopeFromReply(reply, request, segment, boundaries, count, buffer, descriptor);
}

QString IC_IWaveform::ID()
{
    return m_waveform == nullptr ? QString() : m_waveform->ID();
}

QString IC_IWaveform::Info()
{
    return m_waveform == nullptr ? QString() : m_waveform->Info();
}

QString IC_IWaveform::ServerAddress() const
{
    return m_waveform == nullptr ? QString() : m_waveform->ServerAddress();
}
