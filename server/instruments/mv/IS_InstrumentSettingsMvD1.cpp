#include "IS_InstrumentSettingsMvD1.h"

#include "IS_AttributeInfoString.h"
#include "IS_InstrumentBase.h"
#include "IS_SoftwareSettingsDigitizer.h"
#include "MV_StatusEmitter.h"

IS_InstrumentSettingsMvD1::IS_InstrumentSettingsMvD1(uint32_t handle) : IS_InstrumentSettingsMv(handle)
{
    StatusEmitter()->setObjectName(QStringLiteral("Morvane Instrument Settings MvD1"));
    Insert(std::make_unique<IS_AttributeInfoString>("snModule", &IS_InstrumentBase::ModuleSerialNumber));
    Insert(std::make_unique<IS_AttributeInfoString>("dataFormat", &IS_InstrumentBase::DataFormat));
    IS_SoftwareSettingsDigitizer software;
    TakeOverSoftwareAttributes(software);
}
