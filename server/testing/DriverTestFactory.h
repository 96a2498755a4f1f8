#pragma once

#include "ScriptedFactory.h"

#include <vector>

// A factory of one class that opens each simulated definition as a
// simulated instrument of libMvDrv4.so and detects the instruments it
// opened with real IS_IdentityMv identities (as scripted instruments).
class DriverTestFactory : public ScriptedFactory
{
public:
    explicit DriverTestFactory(int32_t instrumentClass);

    int32_t Detect(IS_InstrumentList& list) override;
    int32_t CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle) override;

private:
    std::vector<uint32_t> m_opened;
};
