#include "ScriptedIdentity.h"

ScriptedIdentity::ScriptedIdentity(const Record& record)
{
    m_driverHandle = record.handle;
    m_serialNumber = record.serialNumber;
    m_model = record.model;
    m_class = record.instrumentClass;
    m_modules = record.modules;
    m_channels = record.channels;
    m_positionInCrate = record.positionInCrate;
    m_moduleFlag = record.module ? 1 : 0;
}
