#include "DTmInstrA.h"

#include "CouplingStd.h"
#include "DDrDevice.h"
#include "DDrStatus.h"
#include "DTmDesc.h"

namespace {

// Every channel of a time-to-digital module is a timing input.
constexpr int32_t TimingChannelDevType = 4;

} // namespace

DTmInstrA::DTmInstrA(const DDrInstrId& identifier, DDrDevice& device)
    : DDrInstr(identifier), m_device(device), m_desc(dynamic_cast<const DTmDesc&>(*device.GetDesc())),
      m_coupling(std::make_unique<DTm::CouplingStd>(m_desc.GetNbrInputs(), m_desc.GetNbrTimings()))
{}

DTmInstrA::~DTmInstrA() = default;

DDrStatus DTmInstrA::MvDrv_getChanDevType(int32_t /*channel*/, int32_t* devType)
{
    *devType = TimingChannelDevType;
    return DDrStatus();
}

void DTmInstrA::SetModifiedFlag()
{
    m_modified.Update();
}

int32_t DTmInstrA::InputToTimingNumber(int32_t input) const
{
    return m_coupling->InputToTimingNumber(input);
}

int32_t DTmInstrA::TimingToInputNumber(int32_t timing) const
{
    return m_coupling->TimingToInputNumber(timing);
}
