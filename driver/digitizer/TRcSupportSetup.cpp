#include "TRcSupportSetup.h"

TRcSupportSetup::~TRcSupportSetup() = default;

bool TRcSupportSetup::ControlIOExists(int32_t index) const
{
    return index >= 1 && index < NbrControlIOs && m_controlIOs[static_cast<size_t>(index)] != nullptr;
}

TRcSupportControlIO* TRcSupportSetup::GetSetupOfControlIO(int32_t index) const
{
    return ControlIOExists(index) ? m_controlIOs[static_cast<size_t>(index)].get() : nullptr;
}

bool TRcSupportSetup::GetTrigOutResync() const
{
    const TRcSupportControlIO* trigOut = GetSetupOfControlIO(ControlIOTrigOut);
    return trigOut != nullptr && trigOut->GetQual1() != 0;
}

bool TRcSupportSetup::GetSystemBus10MHz() const
{
    const TRcSupportControlIO* reference = GetSetupOfControlIO(ControlIOPxiRef10MHz);
    return reference != nullptr && reference->GetSignal() != 0;
}
