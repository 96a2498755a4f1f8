#pragma once

#include <utility>

// The requested and saved values that a coherent variable keeps beside the value of its base VarBase, which
// is the coherent one. Only the wrapping attribute adapts it.
template <typename VarBase> class UTlCoherentT : public VarBase
{
public:
    using Value = decltype(std::declval<const VarBase&>().Get());
    using Status = typename VarBase::Status;

    using VarBase::Get;
    using VarBase::VarBase;

    // Any level but the coherent and the saved one reads the requested value.
    Value Get(const Status& status) const
    {
        switch (status.GetLevel()) {
        case Status::Coherent:
            return this->m_value;
        case Status::Saved:
            return m_saved;
        default:
            return m_requested;
        }
    }

protected:
    // After the base's Init the coherent value is also the one requested and the one saved.
    void ResetToCoherent()
    {
        m_requested = this->m_value;
        m_saved = this->m_value;
    }

    Value m_requested{};
    Value m_saved{};
};
