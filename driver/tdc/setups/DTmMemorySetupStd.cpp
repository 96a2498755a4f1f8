#include "DTmMemorySetupStd.h"

#include <array>

#include "DDrStatus.h"
#include "DTmParametersTDC.h"
#include "UTlAttrList.h"

namespace {

const char* const SwitchNames[DTmMemorySetupStd::NbrSwitchModes] = {"AuxiliaryIO", "CountEvents",
                                                                    "MemorySize"};
constexpr int32_t SwitchCodes[DTmMemorySetupStd::NbrSwitchModes] = {1, 2, 4};
constexpr UTlAttrA::Consistency AtOnce = UTlAttrA::Consistency::UpdateAttribute;

} // namespace

DTmMemorySetupStd::DTmMemorySetupStd(const DTmDesc& desc, UTlAttrList& attributes)
    : m_desc(desc), m_attributes(attributes),
      m_flagSwitchEnable("m_flagSwitchEnable", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                         "tcSwitchEnable"),
      m_nbrEventSwitch("m_nbrEventSwitch", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                       "tcCountEventSwitch"),
      m_sizeMemorySwitch("m_sizeMemorySwitch", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0,
                         "tcSizeMemorySwitch")
{
    m_flagSwitchEnable.Init(1, NbrSwitchModes, false, SwitchNames, m_switchAvailable.data(), nullptr);
    m_nbrEventSwitch.Init(10000, 1, 0x100000, 1);
    m_sizeMemorySwitch.Init(0x7FFFFC, 192, 0x7FFFFC, 1);
    // Registered last and all or nothing: no destructor runs for a setup
    // whose construction threw.
    m_attributes.AddAttributes(
        std::array<UTlAttrA*, 3>{&m_flagSwitchEnable, &m_nbrEventSwitch, &m_sizeMemorySwitch});
}

DTmMemorySetupStd::~DTmMemorySetupStd()
{
    m_attributes.RemoveAttribute(&m_flagSwitchEnable);
    m_attributes.RemoveAttribute(&m_nbrEventSwitch);
    m_attributes.RemoveAttribute(&m_sizeMemorySwitch);
}

void DTmMemorySetupStd::BackAnnotate()
{
    m_flagSwitchEnable.BackAnnotate();
    m_nbrEventSwitch.BackAnnotate();
    m_sizeMemorySwitch.BackAnnotate();
}

void DTmMemorySetupStd::SaveSetup()
{
    m_flagSwitchEnable.SaveParam();
    m_nbrEventSwitch.SaveParam();
    m_sizeMemorySwitch.SaveParam();
}

DDrStatus DTmMemorySetupStd::Update()
{
    m_flagSwitchEnable.Update();
    m_nbrEventSwitch.Update();
    m_sizeMemorySwitch.Update();
    return DDrStatus();
}

int32_t DTmMemorySetupStd::MakeParameters(DTmParametersTDC& parameters)
{
    const int32_t index = GetSwitchEnable();
    parameters.switchEnable = index >= 0 && index < NbrSwitchModes ? SwitchCodes[index] : SwitchCodes[1];
    parameters.countEvent = GetNbrEventSwitch();
    parameters.sizeMemory = GetMemSizeSwitch();
    return 0;
}

int32_t DTmMemorySetupStd::GetSwitchEnable() const
{
    return m_flagSwitchEnable.Get();
}

DDrStatus DTmMemorySetupStd::SetSwitchEnable(int32_t index)
{
    return m_flagSwitchEnable.Set(index, AtOnce);
}

int32_t DTmMemorySetupStd::GetNbrEventSwitch() const
{
    return m_nbrEventSwitch.Get();
}

DDrStatus DTmMemorySetupStd::SetNbrEventSwitch(int32_t count)
{
    return m_nbrEventSwitch.Set(count, AtOnce);
}

int32_t DTmMemorySetupStd::GetMemSizeSwitch() const
{
    return m_sizeMemorySwitch.Get();
}

DDrStatus DTmMemorySetupStd::SetMemSizeSwitch(int32_t size)
{
    return m_sizeMemorySwitch.Set(size, AtOnce);
}

int32_t DTmMemorySetupStd::GetRequestedSwitchEnable() const
{
    return m_flagSwitchEnable.GetVar().Get(UTlVar::Status::Requested);
}

int32_t DTmMemorySetupStd::GetRequestedNbrEventSwitch() const
{
    return m_nbrEventSwitch.Get(UTlVar::Status::Requested);
}

int32_t DTmMemorySetupStd::GetRequestedMemSizeSwitch() const
{
    return m_sizeMemorySwitch.Get(UTlVar::Status::Requested);
}
