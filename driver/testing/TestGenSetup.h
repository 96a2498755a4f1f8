#pragma once

#include "DDrStatus.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "TRcInstrGenSetups.h"
#include "TestRcSetups.h"

#include <cstdint>
#include <memory>

// The generator timebase and channel 0 of a one-module generator.
class TestGenSetups : public TRcInstrGenSetups
{
public:
    DDrStatus UpdateTimebase() override { return DDrStatus(); }
    DDrStatus UpdateModule(uint32_t) override { return DDrStatus(); }
    void SaveSetup() override {}
    void BackAnnotate() override {}
    void Copy(const TRcInstrGenSetups&) override {}
    void CopyChannels(const TRcInstrGenSetups&, uint32_t) override {}
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const override
    {
        return module == 0 && channel == 0 ? &m_channel : nullptr;
    }
    GEnTimebaseSetup* GetGEnTimebaseSetup() const override { return &m_timebase; }

    mutable GEnTimebaseSetup m_timebase;
    mutable GEnChannelSetup m_channel;
};

class TestGenSetup : public TestRcInstrSetup
{
    // Set before the references below, which are made through it.
    TestGenSetups* m_own = nullptr;

public:
    TestGenSetup(UTlAttrList& list, const TRcDesc& desc)
        : TestRcInstrSetup(list, desc), timebase(*GetGenSetups().GetGEnTimebaseSetup()),
          channel(*GetGenSetups().GetSetupOfGEnChannel_IntNb(0, 0))
    {}

    GEnTimebaseSetup& timebase;
    GEnChannelSetup& channel;

private:
    TRcInstrGenSetups& GetGenSetups()
    {
        if (m_own == nullptr) {
            auto setups = std::make_unique<TestGenSetups>();
            m_own = setups.get();
            SetGenSetups(std::move(setups));
        }
        return *m_own;
    }
};
