#include "IS_InstrumentFactoryMvD1.h"

#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentMvD1.h"
#include "IS_ReportError.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"

IS_InstrumentFactoryMvD1::IS_InstrumentFactoryMvD1()
    : IS_InstrumentFactoryMvBase(QStringLiteral("Morvane Digitizer/Averager factory"))
{}

int32_t IS_InstrumentFactoryMvD1::InstrumentClass() const
{
    return IS_Definitions::D1Class;
}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryMvD1::CreateInstrument(std::unique_ptr<IS_IdentityBase> identity)
{
    return std::make_unique<IS_InstrumentMvD1>(std::move(identity));
}

int32_t IS_InstrumentFactoryMvD1::ModelList(char* buffer, int32_t size)
{
    return IS_ReportError(QStringLiteral("Morvn_getModelList"), Morvn_getModelList(1, buffer, size), __FILE__,
                          __LINE__);
}

int32_t IS_InstrumentFactoryMvD1::AutoDefineInstruments(int32_t* count)
{
    ViInt32 joined = 0;
    IS_ReportError(QStringLiteral("MorvnD1_multiInstrAutoDefine"), MorvnD1_multiInstrAutoDefine("", &joined),
                   __FILE__, __LINE__);
    return NbrInstruments(count);
}
