#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

class IC_Waveform;

// What a trace knows of the directory that made it: the waveform manager's
// trace operations.
class IC_TraceDirectory
{
public:
    virtual ~IC_TraceDirectory();

    virtual IC_Waveform* getVectorTrace(const QString& identifier, const QUuid& owner,
                                        const QString& serverAddress) = 0;
    virtual IC_Waveform* getPersistenceTrace(const QString& identifier) = 0;
    virtual bool checkTraceError(const QString& identifier, QString& error) = 0;
    virtual void releaseTraceResources(IC_Waveform* trace) = 0;
    virtual QString StoreDataToRAM(const QString& identifier, int32_t first, int32_t last) = 0;
    virtual QString StoreDataToRAM(const QString& identifier) = 0;
    virtual QString StoreRAMToROM(const QString& identifier, const QString& path) = 0;
    virtual QString LoadFromROM(const QString& path, int32_t channel, bool byIndex, int32_t acquisition) = 0;
    virtual QStringList LoadWaveformsFromROM(const QString& path, int32_t acquisition) = 0;
    virtual QString ReleaseRAMTrace(const QString& identifier) = 0;
};
