#pragma once

#include <cstdint>
#include <memory>

#include "DDrDescManager.h"

// Makes the device layer build the digitizer descriptor TRcDesc for one
// descriptor kind while an object of this class lives, and puts back the
// class it replaced. No family enters TRcDesc itself (each enters its own
// descriptor), so only tests do.
class TestRcDescKind
{
public:
    // Another maker builds its own digitizer descriptor class.
    explicit TestRcDescKind(int32_t descKind, DDrDescManager::Maker maker = &TestRcDescKind::Make);
    TestRcDescKind(const TestRcDescKind&) = delete;
    TestRcDescKind& operator=(const TestRcDescKind&) = delete;
    ~TestRcDescKind();

    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

private:
    int32_t m_descKind;
    DDrDescManager::Maker m_previous;
};
