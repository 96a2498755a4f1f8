#pragma once

#include "DDrDescManager.h"

#include <array>
#include <cstdint>
#include <memory>

class DDrDesc;

// While it lives, every descriptor kind of the model table is made as one
// layout class, as the board families of that layout will make theirs; the
// classes entered before come back at its end.
class TestDescKinds
{
public:
    explicit TestDescKinds(DDrDescManager::Maker maker);
    ~TestDescKinds();
    TestDescKinds(const TestDescKinds&) = delete;
    TestDescKinds& operator=(const TestDescKinds&) = delete;

    template <class Layout> static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType)
    {
        return std::make_unique<Layout>(iface, devType);
    }

private:
    static constexpr int32_t Kinds = 11;
    std::array<DDrDescManager::Maker, Kinds> m_previous{};
};
