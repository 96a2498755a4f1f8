#pragma once

#include "DDrStatus.h"
#include "UTlAttrCoherentA.h"

#include <cstring>

// The setup cycle shared by the coherent attributes of class Derived over the typed base Base whose value
// lives in the coherent variable Var: the update from the requested value with the callbacks on a change, the
// back-annotation, the saved value, the copy of the coherent state and the range table. Derived fills the
// range table and says how a value is set and read.
template <typename Derived, typename Base, typename Var>
class UTlAttrCoherentT : public Base, public UTlAttrCoherentA
{
public:
    using Base::Base;

    DDrStatus Update() override
    {
        const auto previous = m_var.Get();
        DDrStatus status = m_var.Adapt(m_var.m_requested);
        if (m_var.Get() != previous) {
            status.KeepWorse(this->CallUserCallBack());
        }
        return status;
    }

    void BackAnnotate() override { m_var.m_requested = m_var.Get(); }

    void SaveParam() override { m_var.m_saved = m_var.Get(); }

    DDrStatus GetRangeTable(IviRangeTable* table) const override
    {
        CopyRangeTable(m_table, table);
        return DDrStatus();
    }

    // One overrider for the attribute's face and the coherent base, so that
    // the list reaches the coherent base through the attribute.
    void InstallCoertionSetup(UTlSetupBase* setup) override { UTlAttrCoherentA::InstallCoertionSetup(setup); }

    void CopyCoherent(const Base& other) override
    {
        if (const auto* coherent = dynamic_cast<const Derived*>(&other)) {
            m_var = coherent->m_var;
        }
    }

    void AssignVoidPointer(void* destination) const override
    {
        if (destination != nullptr) {
            const auto value = this->Get();
            std::memcpy(destination, &value, sizeof value);
        }
    }

protected:
    Var m_var;
    IviRangeTable m_table{};
};
