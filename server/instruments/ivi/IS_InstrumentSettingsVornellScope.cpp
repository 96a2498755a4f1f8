#include "IS_InstrumentSettingsVornellScope.h"

#include "IS_InstrumentVornellScope.h"
#include "MV_StatusEmitter.h"

IS_InstrumentSettingsVornellScope::IS_InstrumentSettingsVornellScope(uint32_t session,
                                                                     const Z_Property* ranges)
    : IS_InstrumentSettingsIviScope(session, ranges)
{
    StatusEmitter()->setObjectName(QStringLiteral("VornellScope Settings"));
    InsertIvi(1250013, "trSrcEnabled",
              static_cast<IS_AttributeBase::Accessor>(&IS_InstrumentVornellScope::SetVornellTrSourceEnabled),
              static_cast<IS_AttributeBase::Accessor>(&IS_InstrumentVornellScope::GetVornellTrSourceEnabled),
              nullptr, false, false);
}
