#pragma once

#include "IS_InstrumentFactoryBase.h"
#include "ScriptedIdentity.h"

#include <QList>
#include <QStringList>

#include <vector>

// A factory of one class whose "hardware" is the list of identities a test
// gives it: Detect appends those the list does not hold yet (by handle), and
// each simulated definition becomes one more identity. An instrument of n
// modules gets n - 1 slave identities, serial numbers 10 × its own + 1 ...
class ScriptedFactory : public IS_InstrumentFactoryBase
{
public:
    ScriptedFactory(int32_t instrumentClass, std::vector<ScriptedIdentity::Record> hardware);

    int32_t Detect(IS_InstrumentList& list) override;
    int32_t CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle) override;
    int32_t InstrumentClass() const override { return m_class; }
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;

    // The models of the simulated definitions it was given.
    const QStringList& SimulatedModels() const { return m_simulatedModels; }
    // What CreateSimulatedModule answers.
    void SetSimulatedStatus(int32_t status) { m_simulatedStatus = status; }

private:
    int32_t m_class;
    std::vector<ScriptedIdentity::Record> m_hardware;
    QStringList m_simulatedModels;
    int32_t m_simulatedStatus = 0;
};
