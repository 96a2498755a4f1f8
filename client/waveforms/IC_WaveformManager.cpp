#include "IC_WaveformManager.h"

#include "IC_ErrorText.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_StaticData.h"
#include "IC_Status.h"
#include "IC_TraceIdentifier.h"
#include "IC_Waveform.h"
#include "IC_WaveformGroup.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "MVP_WaveformFileSummary.h"
#include "MVP_WriteOnlyFileStorage.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

IC_WaveformManager* IC_WaveformManager::m_theWfMgrP = nullptr;

namespace {

using KeptWaveform = std::unique_ptr<IC_IWaveform, void (*)(IC_IWaveform*)>;
using KeptGroup = std::unique_ptr<IC_IWaveformGroup, void (*)(IC_IWaveformGroup*)>;

// The handles a close emptied while their clients held them, by address:
// each goes when its client gives it back; the others stay to the end.
struct ClosedHandles
{
    std::map<const IC_IWaveform*, KeptWaveform> waveforms;
    std::map<const IC_IWaveformGroup*, KeptGroup> groups;
};

// Never destroyed: a host may close the library or give a handle back from
// an exit handler of its own, which runs after the destructors of the
// statics made later, this one among them.
ClosedHandles& KeptHandles()
{
    static ClosedHandles& kept = *new ClosedHandles;
    return kept;
}

} // namespace

IC_WaveformManager::IC_WaveformManager() = default;

IC_WaveformManager::~IC_WaveformManager()
{
    // Traces first: each one that goes leaves the groups that listened to
    // it; then the groups and the records. A group's own traces go with
    // their handles, which only the group held.
    const QList<IC_IWaveform*> traces = m_traces.values();
    m_traces.clear();
    for (IC_IWaveform* handle : traces) {
        if (m_groups.contains(handle->Waveform()->OwnerUuidValue()))
            delete handle;
        else
            KeepForClient(handle);
    }
    const QList<IC_IWaveformGroup*> groups = m_groups.values();
    m_groups.clear();
    for (IC_IWaveformGroup* handle : groups)
        KeepForClient(handle);
    m_records.clear();
    m_freeSeconds.Forget();
}

void IC_WaveformManager::DestroyWaveformHandle(IC_IWaveform* handle)
{
    delete handle;
}

void IC_WaveformManager::DestroyGroupHandle(IC_IWaveformGroup* handle)
{
    delete handle;
}

// Without the memory to record it, the emptied handle is left to its client
// all the same, as a close does not throw: its client still holds it, and
// its give-back, finding no entry, destroys it. The kept entry owns the
// handle only once it is made.
void IC_WaveformManager::KeepForClient(IC_IWaveform* handle)
{
    handle->Close();
    try {
        KeptHandles().waveforms.try_emplace(handle, handle, &DestroyWaveformHandle);
    } catch (const std::bad_alloc&) {
    }
}

void IC_WaveformManager::KeepForClient(IC_IWaveformGroup* handle)
{
    handle->Close();
    try {
        KeptHandles().groups.try_emplace(handle, handle, &DestroyGroupHandle);
    } catch (const std::bad_alloc&) {
    }
}

bool IC_WaveformManager::GiveBackClosed(const IC_IWaveform* handle)
{
    return KeptHandles().waveforms.erase(handle) != 0;
}

bool IC_WaveformManager::GiveBackClosed(const IC_IWaveformGroup* handle)
{
    return KeptHandles().groups.erase(handle) != 0;
}

IC_WaveformManager* IC_WaveformManager::TheWaveformMgr()
{
    if (m_theWfMgrP == nullptr)
        m_theWfMgrP = new IC_WaveformManager();
    return m_theWfMgrP;
}

void IC_WaveformManager::Close()
{
    delete m_theWfMgrP;
    m_theWfMgrP = nullptr;
}

bool IC_WaveformManager::checkTraceID(const QString& identifier)
{
    return IC_TraceIdentifier::IsAny(identifier);
}

bool IC_WaveformManager::checkVectorTraceID(const QString& identifier)
{
    return checkTraceID(identifier);
}

bool IC_WaveformManager::checkTraceError(const QString& identifier, QString& error)
{
    if (IC_TraceIdentifier::IsLive(identifier))
        return true;
    if (IC_TraceIdentifier::IsMemory(identifier)) {
        if (StaticData(identifier))
            return true;
        error = IC_ErrorText::Identifier("Unknown static waveform identifier");
        return false;
    }
    IC_TraceIdentifier::FileSections file;
    if (IC_TraceIdentifier::IsFile(identifier) && IC_TraceIdentifier::SplitFileAnyNumber(identifier, file)) {
        if (QFile::exists(file.path))
            return true;
        error = IC_ErrorText::Identifier("File doesn't exist");
        return false;
    }
    if (error.isEmpty())
        error = IC_ErrorText::Identifier("Bad identifier format");
    return false;
}

IC_Waveform* IC_WaveformManager::getVectorTrace(const QString& identifier, const QUuid& owner,
                                                const QString& serverAddress)
{
    if (IC_TraceIdentifier::IsLive(identifier)) {
        const QUuid uuid = QUuid::createUuid();
        return Listed(m_traces, uuid,
                      new IC_IWaveform(identifier, uuid.toString(), owner.toString(), serverAddress, 0))
            ->Waveform();
    }
    if (IC_TraceIdentifier::IsMemory(identifier) || IC_TraceIdentifier::IsFile(identifier))
        return GetStaticVectorTrace(identifier, owner);
    return nullptr;
}

IC_Waveform* IC_WaveformManager::getPersistenceTrace(const QString& identifier)
{
    return getVectorTrace(identifier, QUuid(), QString());
}

IC_Waveform* IC_WaveformManager::GetStaticVectorTrace(const QString& identifier, const QUuid& owner)
{
    if (!StaticData(identifier)) {
        IC_TraceIdentifier::FileSections file;
        if (!identifier.contains(QLatin1String(IC_TraceIdentifier::FilePrefix)) ||
            !checkTraceID(identifier) || !IC_TraceIdentifier::SplitFileAnyNumber(identifier, file))
            return nullptr;
        const int32_t acquisition = file.hasAcquisition ? static_cast<int32_t>(file.acquisition) : 1;
        const auto channel = static_cast<int32_t>(file.channel);
        // A save names the first acquisition with its number, the file's
        // reading without it: both are the one trace, and the identifier the
        // save answered has to open its file. The record goes on under the
        // identifier asked: every answer gives the trace its record's
        // identifier, and the client names the trace by the one it asked
        // (in a group, on a release).
        if (acquisition == 1 && file.hasAcquisition) {
            auto record = std::make_shared<IC_StaticData>();
            if (record->LoadFromROM(file.path, channel, false, acquisition) !=
                identifier.left(identifier.lastIndexOf(QStringLiteral("::"))))
                return nullptr;
            record->Rename(identifier);
            m_records.insert(identifier, record);
        } else if (LoadFromROM(file.path, channel, false, acquisition) != identifier) {
            return nullptr;
        }
    }
    const QUuid uuid = QUuid::createUuid();
    return Listed(m_traces, uuid, new IC_IWaveform(identifier, uuid.toString(), owner, 0))->Waveform();
}

IC_WaveformGroup* IC_WaveformManager::GetVectorTraceGroup(bool live)
{
    const QUuid groupId = QUuid::createUuid();
    return Listed(m_groups, groupId, new IC_IWaveformGroup(groupId.toString(), live))->WaveformGroup();
}

template <typename Handle>
Handle* IC_WaveformManager::Listed(QHash<QUuid, Handle*>& table, const QUuid& uuid, Handle* handle)
{
    try {
        table.insert(uuid, handle);
    } catch (...) {
        delete handle;
        throw;
    }
    return handle;
}

QString IC_WaveformManager::LoadFromROM(const QString& path, int32_t channel, bool byIndex,
                                        int32_t acquisition)
{
    auto record = std::make_shared<IC_StaticData>();
    const QString result = record->LoadFromROM(path, channel, byIndex, acquisition);
    if (checkTraceID(result))
        m_records.insert(result, record);
    return result;
}

QStringList IC_WaveformManager::LoadWaveformsFromROM(const QString& path, int32_t acquisition)
{
    QStringList identifiers;
    if (path.endsWith(QStringLiteral("h5")) || path.endsWith(QStringLiteral("hdf"))) {
        std::vector<int> positions;
        {
            MVP_WaveformFileSummary summary;
            // Only the channel groups the file holds can load: a header that
            // counts more would have every missing one tried, and a count of
            // billions would never end. The groups lie in the file in the
            // order of their names, ch10 before ch2; the list gives the
            // channels in their order.
            if (summary.Open(path).isEmpty()) {
                positions = summary.ChannelGroupPositions();
                positions.resize(static_cast<size_t>(
                    std::clamp(summary.channelCount, 0, static_cast<int>(positions.size()))));
            }
        }
        for (const int index : positions)
            identifiers.append(LoadFromROM(path, index, true, acquisition));
    }
    // The path goes into the message before the reply is written: put into
    // the written reply, its brackets would change the reply's shape.
    if (identifiers.isEmpty())
        identifiers.append(
            MVP_WriteOnlyFileStorage::ErrorText(static_cast<int32_t>(IC_Status::NoWaveformsInFile),
                                                QObject::tr("No waveforms in HDF file (%1)").arg(path)));
    return identifiers;
}

QString IC_WaveformManager::StoreDataToRAM(const QString& identifier)
{
    return StoreDataToRAM(identifier, -1, -1);
}

QString IC_WaveformManager::StoreDataToRAM(const QString& identifier, int32_t first, int32_t last)
{
    QString error;
    if (!checkTraceError(identifier, error))
        return error;
    if (StaticData(identifier))
        return identifier;
    IC_Waveform* trace = getVectorTrace(identifier, QUuid(), QString());
    if (trace == nullptr)
        return IC_ErrorText::Identifier("The waveform to store doesn't exist.");
    // The trace is the copy's own: one left behind by a copy that ran out of
    // memory would hold its record in use for good, and nobody could reach it.
    QString result;
    try {
        result = CopyToRecord(*trace, identifier, first, last);
    } catch (...) {
        releaseTraceResources(trace);
        throw;
    }
    releaseTraceResources(trace);
    return result;
}

QString IC_WaveformManager::CopyToRecord(IC_Waveform& trace, const QString& identifier, int32_t first,
                                         int32_t last)
{
    trace.RequestMetadata();
    if (!trace.hasValidMetaData())
        return IC_ErrorText::Identifier("The Waveform to store has no valid metadata");
    const int32_t samples = trace.numSamples();
    if (first < 0) {
        first = 0;
        if (last < 0)
            last = samples - 1;
    }
    if (last > samples - 1)
        last = samples - 1;
    if (last < first)
        return IC_ErrorText::Identifier("Bad sample range");
    MVP_TraceDataRequestBuilder request;
    trace.BeginTraceGroup(request);
    for (int32_t segment = 0; segment < trace.numSegments(); ++segment)
        request.AddDataRange(segment, first, last - first + 1);
    if (trace.lastMvNum() == 0)
        return IC_ErrorText::Identifier("There is no waveform to store");
    request.SetHeaderParameters(trace.HeaderWords(0, trace.lastMvNum()));
    trace.SetRaw(true);
    QByteArray reply;
    const QByteArray bytes = request.Bytes();
    if (!trace.sendSyncRequest(bytes, reply))
        return IC_ErrorText::Of(IC_Status::ServerCommunicationError, "Unable to send a synchronous request");
    auto record = std::make_shared<IC_StaticData>();
    QString prefix;
    QDateTime from;
    QDateTime second;
    const QString result = record->StoreDataToRAM(
        identifier, reply, bytes, first, last - first + 1,
        [&](const QString& stampPrefix, const QDateTime& now) {
            prefix = stampPrefix;
            from = now;
            second = m_freeSeconds.First(
                stampPrefix, now, [this](const QString& stored) { return StaticData(stored) != nullptr; });
            return second;
        });
    if (checkTraceID(result) && !StaticData(result)) {
        m_records.insert(result, record);
        // The caller learns the copy's identifier only from the answer: a
        // copy that ran out of memory here would leave a record nobody can
        // read or release.
        try {
            if (!prefix.isEmpty() && result == IC_FreeSeconds::Identifier(prefix, second))
                m_freeSeconds.Taken(prefix, from, second);
        } catch (...) {
            m_records.remove(result);
            throw;
        }
    }
    return result;
}

QString IC_WaveformManager::StoreRAMToROM(const QString& identifier, const QString& path)
{
    if (QFileInfo(path).suffix().isEmpty())
        return IC_ErrorText::StaticData("The file extension is not valid");
    const std::shared_ptr<IC_StaticData> record = StaticData(identifier);
    if (!record)
        return IC_ErrorText::StaticData("The waveform doesn't exist");
    const QString kept = record->Identifier();
    const QString result = record->StoreRAMToROM(path);
    if (result.isEmpty())
        return result;
    // A Linux file name may hold a character the file identifiers refuse
    // (* ? " < > |): the file written has no identifier, and the record goes
    // on under its own, which its key and its traces show.
    if (!checkTraceID(result)) {
        record->Rename(kept);
        return result;
    }
    m_records.remove(identifier);
    m_freeSeconds.Forget();
    m_records.insert(result, record);
    for (IC_IWaveform* handle : std::as_const(m_traces)) {
        if (handle->ID() == identifier)
            handle->Waveform()->setTraceID(result);
    }
    return result;
}

QString IC_WaveformManager::ReleaseRAMTrace(const QString& identifier)
{
    for (IC_IWaveform* handle : std::as_const(m_traces)) {
        if (handle->ID() == identifier)
            return IC_ErrorText::Of(IC_Status::WaveformInUse, "Waveform still in use");
    }
    if (!m_records.take(identifier))
        return IC_ErrorText::Of(IC_Status::UnknownIdentifier, "Unknown identifier");
    m_freeSeconds.Forget();
    return QString();
}

void IC_WaveformManager::releaseTraceResources(IC_Waveform* trace)
{
    IC_IWaveform* handle = IWaveform(trace);
    if (handle == nullptr)
        return;
    m_traces.remove(trace->UuidValue());
    delete handle;
}

void IC_WaveformManager::ReleaseVectorTraceGroup(IC_WaveformGroup* group)
{
    if (group == nullptr || !m_groups.contains(group->GroupId()))
        return;
    const QUuid groupId = group->GroupId();
    QList<IC_Waveform*> owned;
    for (IC_IWaveform* handle : std::as_const(m_traces)) {
        if (handle->Waveform()->OwnerUuidValue() == groupId)
            owned.append(handle->Waveform());
    }
    for (IC_Waveform* trace : owned)
        releaseTraceResources(trace);
    delete m_groups.take(groupId);
}

IC_Waveform* IC_WaveformManager::Waveform(const MVP_UuidType& uuid) const
{
    for (IC_IWaveform* handle : m_traces) {
        if (MVP_CompareUuid(handle->Waveform()->Uuid().data(), uuid.data()))
            return handle->Waveform();
    }
    return nullptr;
}

IC_IWaveform* IC_WaveformManager::IWaveform(const IC_Waveform* trace) const
{
    if (trace == nullptr)
        return nullptr;
    for (IC_IWaveform* handle : m_traces) {
        if (handle->Waveform() == trace)
            return handle;
    }
    return nullptr;
}

IC_IWaveformGroup* IC_WaveformManager::IWaveformGroup(const IC_WaveformGroup* group) const
{
    if (group == nullptr)
        return nullptr;
    for (IC_IWaveformGroup* handle : m_groups) {
        if (handle->WaveformGroup() == group)
            return handle;
    }
    return nullptr;
}

IC_WaveformGroup* IC_WaveformManager::WaveformGroup(const IC_IWaveformGroup* handle) const
{
    for (IC_IWaveformGroup* registered : m_groups) {
        if (registered == handle)
            return registered->WaveformGroup();
    }
    return nullptr;
}

IC_WaveformGroup* IC_WaveformManager::WaveformGroup(const QUuid& groupId) const
{
    IC_IWaveformGroup* handle = m_groups.value(groupId);
    return handle == nullptr ? nullptr : handle->WaveformGroup();
}

std::shared_ptr<IC_StaticData> IC_WaveformManager::StaticData(const QString& identifier) const
{
    return m_records.value(identifier);
}
