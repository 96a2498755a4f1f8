#include "IS_InstrumentFactoryBase.h"

#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_Options.h"
#include "MV_StatusEmitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    // The driver keeps the modules of a simulated chain when the chain is
    // closed, as it keeps physical ones: a detection repeated in this process
    // (a restart) has found them joined again among the physical instruments.
    // Declared once more, they would come in as single modules beside that
    // chain; the chain found takes the definition's place instead.
    std::vector<const IS_InstrumentBase*> keptChains;
    list.ForEach([&](IS_InstrumentBase& instrument) {
        const IS_IdentityBase& identity = instrument.Identity();
        if (identity.IsSimulated() && identity.NbrModules() >= 2 && identity.Class() == InstrumentClass()) {
            keptChains.push_back(&instrument);
        }
        return true;
    });
    uint32_t handle = 0;
    for (const IS_InstrumentDefinition& definition : definitions) {
        const auto kept =
            std::find_if(keptChains.begin(), keptChains.end(), [&](const IS_InstrumentBase* chain) {
                // The driver names a chain by its model and its count of
                // modules ("KX823 x3").
                const IS_IdentityBase& identity = chain->Identity();
                const QString model =
                    QString::fromLatin1(identity.Model().Data()).section(QLatin1Char(' '), 0, 0);
                return identity.NbrModules() == definition.NbrModules() &&
                       model.compare(definition.Name(), Qt::CaseInsensitive) == 0;
            });
        if (definition.NbrModules() >= 2 && kept != keptChains.end()) {
            keptChains.erase(kept);
            continue;
        }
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
