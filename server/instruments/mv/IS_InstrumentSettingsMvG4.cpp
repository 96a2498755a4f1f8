#include "IS_InstrumentSettingsMvG4.h"

#include "IS_SoftwareSettingsGenerator.h"
#include "MV_StatusEmitter.h"

IS_InstrumentSettingsMvG4::IS_InstrumentSettingsMvG4(uint32_t handle) : IS_InstrumentSettingsMv(handle)
{
    StatusEmitter()->setObjectName(QStringLiteral("Morvane Instrument Settings MvG4"));
    IS_SoftwareSettingsGenerator software;
    TakeOverSoftwareAttributes(software);
}
