#pragma once

#include "MvExport.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class IC_IWaveform;
class IC_IWaveformGroup;

// The exported entry to waveforms: hands out and takes back waveform and
// group handles, checks trace identifiers, and copies, saves, loads and
// frees stored ("instant") waveforms. Stateless: every operation forwards
// to the waveform manager.
class MV_EXPORT IC_IWaveformManager
{
public:
    static IC_IWaveformManager* TheWaveformMgr();
    static void Close();

    IC_IWaveformManager(const IC_IWaveformManager&) {}
    IC_IWaveformManager& operator=(const IC_IWaveformManager&) { return *this; }

    virtual IC_IWaveform* GetWaveform(const QString& traceID);
    virtual void ReleaseWaveform(IC_IWaveform* handle);
    virtual IC_IWaveformGroup* GetLiveWaveformGroup();
    virtual IC_IWaveformGroup* GetStaticWaveformGroup();
    // Null does nothing.
    virtual void ReleaseWaveformGroup(IC_IWaveformGroup* handle);
    virtual bool CheckWaveform(const QString& traceID, QString& error);
    virtual QString GetInstantWaveform(const QString& traceID);
    virtual QString SaveInstantWaveform(const QString& traceID, const QString& path);
    virtual QString ReleaseInstantWaveform(const QString& traceID);
    virtual QString LoadInstantWaveform(const QString& path, int32_t channel, bool byIndex);
    virtual QStringList LoadInstantWaveforms(const QString& path);

    static IC_IWaveformManager* m_theWfMgrP;

protected:
    IC_IWaveformManager() = default;
    virtual ~IC_IWaveformManager();
};
