#include "ScriptedFactory.h"

#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentList.h"
#include "ScriptedInstrument.h"

#include <QString>

namespace {
// Handles of simulated scripted instruments, apart from the hardware's.
constexpr uint32_t firstSimulatedHandle = 0x5000;
} // namespace

ScriptedFactory::ScriptedFactory(int32_t instrumentClass, std::vector<ScriptedIdentity::Record> hardware)
    : IS_InstrumentFactoryBase(QStringLiteral("Scripted factory %1").arg(instrumentClass)),
      m_class(instrumentClass), m_hardware(std::move(hardware))
{}

int32_t ScriptedFactory::Detect(IS_InstrumentList& list)
{
    for (const ScriptedIdentity::Record& record : m_hardware) {
        if (IS_FindById(list, record.handle) != nullptr) {
            continue;
        }
        auto instrument = CreateInstrument(std::make_unique<ScriptedIdentity>(record));
        IS_InstrumentBase& added = *instrument;
        list.Append(std::move(instrument));
        NameInstrument(list, added);
    }
    return 0;
}

int32_t ScriptedFactory::CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle)
{
    if (m_simulatedStatus < 0) {
        return m_simulatedStatus;
    }
    m_simulatedModels.append(definition.Name());
    ScriptedIdentity::Record record;
    record.handle = firstSimulatedHandle + static_cast<uint32_t>(m_simulatedModels.size());
    record.serialNumber = static_cast<int32_t>(record.handle);
    // The record keeps a pointer: the model texts live in the list.
    record.model = "Simulated";
    record.instrumentClass = m_class;
    record.modules = definition.NbrModules();
    m_hardware.push_back(record);
    if (handle != nullptr) {
        *handle = record.handle;
    }
    return m_simulatedStatus;
}

std::unique_ptr<IS_InstrumentBase>
ScriptedFactory::CreateInstrument(std::unique_ptr<IS_IdentityBase> identity)
{
    const int32_t modules = identity->NbrModules();
    const int32_t serial = identity->SerialNumber();
    auto instrument = std::make_unique<ScriptedInstrument>(std::move(identity));
    for (int32_t module = 1; module < modules; ++module) {
        ScriptedIdentity::Record slave;
        slave.serialNumber = 10 * serial + module;
        slave.module = true;
        instrument->AddSlave(std::make_unique<ScriptedIdentity>(slave));
    }
    return instrument;
}
