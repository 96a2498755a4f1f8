#include "IS_InstrumentFactoryMvG4.h"

#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentMvG4.h"
#include "IS_ReportError.h"
#include "MvDrvGeneric.h"

IS_InstrumentFactoryMvG4::IS_InstrumentFactoryMvG4()
    : IS_InstrumentFactoryMvBase(QStringLiteral("Morvane Generator factory"))
{}

int32_t IS_InstrumentFactoryMvG4::InstrumentClass() const
{
    return IS_Definitions::G4Class;
}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryMvG4::CreateInstrument(std::unique_ptr<IS_IdentityBase> identity)
{
    return std::make_unique<IS_InstrumentMvG4>(std::move(identity));
}

int32_t IS_InstrumentFactoryMvG4::ModelList(char* buffer, int32_t size)
{
    return IS_ReportError(QStringLiteral("Morvn_getModelList"), Morvn_getModelList(5, buffer, size), __FILE__,
                          __LINE__);
}
