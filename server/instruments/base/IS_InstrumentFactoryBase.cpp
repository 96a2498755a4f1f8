#include "IS_InstrumentFactoryBase.h"

#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_Options.h"
#include "MV_StatusEmitter.h"

#include <cstring>

IS_InstrumentFactoryBase::IS_InstrumentFactoryBase(const QString& name)
    : m_emitter(std::make_unique<MV_StatusEmitter>(name))
{
    IS_Options* options = IS_Options::instance();
    m_dmaEnabled = options->Value(QStringLiteral("StartUp/EnableDMA")).toInt();
    m_zkBusEnabled = options->Value(QStringLiteral("StartUp/EnableZKBus")).toInt();
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
}

IS_InstrumentFactoryBase::~IS_InstrumentFactoryBase() = default;

int32_t IS_InstrumentFactoryBase::CreateSimulatedModule(const IS_InstrumentDefinition&, uint32_t*)
{
    return 0;
}

int32_t IS_InstrumentFactoryBase::DetectSimulated(IS_InstrumentList& list,
                                                  const IS_InstrumentSimulatedList& simulated)
{
    const QList<IS_InstrumentDefinition> definitions = simulated.DefinitionsOfClass(InstrumentClass());
    if (definitions.isEmpty()) {
        return 0;
    }
    uint32_t handle = 0;
    for (const IS_InstrumentDefinition& definition : definitions) {
        CreateSimulatedModule(definition, &handle);
    }
    Detect(list);
    return 0;
}

void IS_InstrumentFactoryBase::NameInstrument(IS_InstrumentList& list, IS_InstrumentBase& instrument)
{
    const Z_String& model = instrument.Identity().Model();
    int32_t count = 0;
    list.ForEach([&](IS_InstrumentBase& other) {
        if (&other != &instrument &&
            std::strncmp(other.Identity().Name().Data(), model.Data(), model.Length()) == 0) {
            ++count;
        }
        return true;
    });
    instrument.Identity().SetName(count);
}
