#include "IC_IWaveformManager.h"

#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_WaveformManager.h"

IC_IWaveformManager* IC_IWaveformManager::m_theWfMgrP = nullptr;

namespace {
IC_WaveformManager* Manager()
{
    return IC_WaveformManager::TheWaveformMgr();
}
} // namespace

IC_IWaveformManager::~IC_IWaveformManager() = default;

IC_IWaveformManager* IC_IWaveformManager::TheWaveformMgr()
{
    if (m_theWfMgrP == nullptr)
        m_theWfMgrP = new IC_IWaveformManager();
    return m_theWfMgrP;
}

void IC_IWaveformManager::Close()
{
    delete m_theWfMgrP;
    m_theWfMgrP = nullptr;
}

IC_IWaveform* IC_IWaveformManager::GetWaveform(const QString& traceID)
{
    IC_Waveform* trace = Manager()->getVectorTrace(traceID, QUuid(), QString());
    return trace == nullptr ? nullptr : Manager()->IWaveform(trace);
}

// A handle its manager's close emptied is destroyed here, without being
// looked at: no manager holds it any more.
void IC_IWaveformManager::ReleaseWaveform(IC_IWaveform* handle)
{
    if (handle == nullptr || IC_WaveformManager::GiveBackClosed(handle))
        return;
    if (Manager()->IWaveform(handle->Waveform()) == handle)
        Manager()->releaseTraceResources(handle->Waveform());
    else
        delete handle;
}

IC_IWaveformGroup* IC_IWaveformManager::GetLiveWaveformGroup()
{
    return Manager()->IWaveformGroup(Manager()->GetVectorTraceGroup(true));
}

IC_IWaveformGroup* IC_IWaveformManager::GetStaticWaveformGroup()
{
    return Manager()->IWaveformGroup(Manager()->GetVectorTraceGroup(false));
}

// A handle without group is one a close emptied but could not record: no
// manager holds it any more.
void IC_IWaveformManager::ReleaseWaveformGroup(IC_IWaveformGroup* handle)
{
    if (handle == nullptr || IC_WaveformManager::GiveBackClosed(handle))
        return;
    if (handle->WaveformGroup() == nullptr)
        delete handle;
    else
        Manager()->ReleaseVectorTraceGroup(handle->WaveformGroup());
}

bool IC_IWaveformManager::CheckWaveform(const QString& traceID, QString& error)
{
    return Manager()->checkTraceError(traceID, error);
}

QString IC_IWaveformManager::GetInstantWaveform(const QString& traceID)
{
    return Manager()->StoreDataToRAM(traceID);
}

QString IC_IWaveformManager::SaveInstantWaveform(const QString& traceID, const QString& path)
{
    return Manager()->StoreRAMToROM(traceID, path);
}

QString IC_IWaveformManager::ReleaseInstantWaveform(const QString& traceID)
{
    return Manager()->ReleaseRAMTrace(traceID);
}

QString IC_IWaveformManager::LoadInstantWaveform(const QString& path, int32_t channel, bool byIndex)
{
    return Manager()->LoadFromROM(path, channel, byIndex, 1);
}

QStringList IC_IWaveformManager::LoadInstantWaveforms(const QString& path)
{
    return Manager()->LoadWaveformsFromROM(path, 1);
}
