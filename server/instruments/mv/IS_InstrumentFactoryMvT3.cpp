#include "IS_InstrumentFactoryMvT3.h"

#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentMvT3.h"
#include "IS_ReportError.h"
#include "MvDrvGeneric.h"

IS_InstrumentFactoryMvT3::IS_InstrumentFactoryMvT3()
    : IS_InstrumentFactoryMvBase(QStringLiteral("Morvane Time Counter factory"))
{}

int32_t IS_InstrumentFactoryMvT3::InstrumentClass() const
{
    return IS_Definitions::T3Class;
}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryMvT3::CreateInstrument(std::unique_ptr<IS_IdentityBase> identity)
{
    return std::make_unique<IS_InstrumentMvT3>(std::move(identity));
}

int32_t IS_InstrumentFactoryMvT3::ModelList(char* buffer, int32_t size)
{
    return IS_ReportError(QStringLiteral("Morvn_getModelList"), Morvn_getModelList(4, buffer, size), __FILE__,
                          __LINE__);
}
