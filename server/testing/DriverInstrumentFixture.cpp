#include "DriverInstrumentFixture.h"

#include "DriverTestFactory.h"
#include "IS_InstrumentDefinition.h"
#include "ScriptedInstrument.h"

ScriptedInstrument* DriverInstrumentFixture::Open(const char* model, int32_t instrumentClass)
{
    DriverTestFactory factory(instrumentClass);
    uint32_t handle = 0;
    factory.CreateSimulatedModule(IS_InstrumentDefinition(QString::fromLatin1(model), {}, 1), &handle);
    if (handle == 0) {
        return nullptr;
    }
    factory.Detect(m_list);
    return dynamic_cast<ScriptedInstrument*>(IS_FindById(m_list, handle));
}

void DriverInstrumentFixture::TearDown()
{
    m_list.TakeAll();
    ServerFixture::TearDown();
}
