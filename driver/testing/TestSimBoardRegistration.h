#pragma once

#include "DDrDeviceSim.h"

#include <atomic>
#include <cstdint>

// Enters a recording module's class in the device layer's simulated-board
// table under a family code while it lives, and puts back the class it
// replaced. Its maker tells it the module made last.
template <class Module> class TestSimBoardRegistration
{
public:
    TestSimBoardRegistration(int32_t familyCode, DDrDeviceSim::Maker maker)
        : m_familyCode(familyCode), m_previous(DDrDeviceSim::RegisterSimBoard(familyCode, maker))
    {}
    TestSimBoardRegistration(const TestSimBoardRegistration&) = delete;
    TestSimBoardRegistration& operator=(const TestSimBoardRegistration&) = delete;
    ~TestSimBoardRegistration()
    {
        DDrDeviceSim::RegisterSimBoard(m_familyCode, m_previous);
        s_last = nullptr;
    }

    // The module the device layer made last; null before.
    static Module* Last() { return s_last; }

protected:
    static void Made(Module* module) { s_last = module; }

private:
    static inline std::atomic<Module*> s_last{nullptr};
    int32_t m_familyCode;
    DDrDeviceSim::Maker m_previous;
};
