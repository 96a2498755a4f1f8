#include "DriverTestFactory.h"

#include "IS_IdentityMv.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentList.h"
#include "MvDrvGeneric.h"

#include <QString>

DriverTestFactory::DriverTestFactory(int32_t instrumentClass) : ScriptedFactory(instrumentClass, {})
{
    // The first search of a process reports the missing kernel module; the
    // server's detection always searches before a simulated instrument is
    // opened, so the factory does too.
    ViInt32 found = 0;
    Morvn_getNbrInstruments(&found);
}

int32_t DriverTestFactory::Detect(IS_InstrumentList& list)
{
    for (const uint32_t handle : m_opened) {
        if (IS_FindById(list, handle) != nullptr) {
            continue;
        }
        auto instrument = CreateInstrument(std::make_unique<IS_IdentityMv>(handle, InstrumentClass()));
        IS_InstrumentBase& added = *instrument;
        list.Append(std::move(instrument));
        NameInstrument(list, added);
    }
    return 0;
}

int32_t DriverTestFactory::CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle)
{
    const QByteArray resource = QStringLiteral("PCI::%1").arg(definition.Name()).toLatin1();
    ViSession session = 0;
    const ViStatus status = Morvn_InitWithOptions(resource.constData(), VI_FALSE, VI_FALSE,
                                                  "simulate=1,cal=0,NoSleep=1", &session);
    if (session != 0) {
        m_opened.push_back(session);
    }
    if (handle != nullptr) {
        *handle = session;
    }
    return status;
}
