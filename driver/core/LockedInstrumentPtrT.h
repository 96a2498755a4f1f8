#pragma once

#include <type_traits>
#include <typeinfo>

#include "DDrInstr.h"
#include "DDrManager.h"

// The looked-up and API-locked instrument of one C call, released when the
// call's scope ends. The family pointer is null when the instrument is not of
// that family. The locked instrument keeps its manager from being deleted
// until the release.
template <typename Instrument> class LockedInstrumentPtrT
{
public:
    explicit LockedInstrumentPtrT(int32_t handle)
        : m_instrument(DDrMgrGetDDrP(handle, m_manager)), m_family(Cast(m_instrument)), m_owner(true)
    {}
    LockedInstrumentPtrT(const LockedInstrumentPtrT&) = delete;
    LockedInstrumentPtrT& operator=(const LockedInstrumentPtrT&) = delete;
    ~LockedInstrumentPtrT()
    {
        if (m_instrument != nullptr && m_owner) {
            m_manager->ReleaseDDrP(m_instrument);
        }
    }

    DDrInstr* GetInstr() const { return m_instrument; }
    Instrument* Get() const { return m_family; }
    Instrument* operator->() const { return m_family; }
    explicit operator bool() const { return m_family != nullptr; }

private:
    // A cross-cast costs more than the rest of a short call's frame. Every
    // family derives from DDrInstr alone, so whether an instrument is of the
    // family depends on its class only: that is remembered, per thread, for
    // the last class seen.
    static Instrument* Cast(DDrInstr* instrument)
    {
        if constexpr (std::is_same_v<Instrument, DDrInstr>) {
            return instrument;
        } else {
            if (instrument == nullptr) {
                return nullptr;
            }
            thread_local const std::type_info* t_lastClass = nullptr;
            thread_local bool t_lastIsFamily = false;
            const std::type_info& instrumentClass = typeid(*instrument);
            if (&instrumentClass != t_lastClass) {
                t_lastIsFamily = dynamic_cast<Instrument*>(instrument) != nullptr;
                t_lastClass = &instrumentClass;
            }
            return t_lastIsFamily ? static_cast<Instrument*>(instrument) : nullptr;
        }
    }

    DDrManager* m_manager = nullptr;
    DDrInstr* m_instrument;
    Instrument* m_family;
    bool m_owner;
};
