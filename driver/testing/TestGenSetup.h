#pragma once

#include "DDrStatus.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "TRcChanDesc.h"
#include "TRcInstrGenSetups.h"
#include "TestRcSetups.h"

#include <array>
#include <cstdint>
#include <memory>

// The generator timebase and channels 0 and 1 of a one-module generator;
// channel 1 is there only when a test says so. The channel setups are
// hidden, linked to the timebase and updated once.
class TestGenSetups : public TRcInstrGenSetups
{
public:
    TestGenSetups(UTlAttrList& list, const TRcDesc& desc)
        : m_chanDesc{desc, desc, nullptr, 0, 1, -1}, m_chanDesc1{desc, desc, nullptr, 1, 1, -1},
          m_channel(list, m_chanDesc, UTlSetupBase::Visibility::Private),
          m_channel1(list, m_chanDesc1, UTlSetupBase::Visibility::Private)
    {
        for (GEnChannelSetup* channel : {&m_channel, &m_channel1}) {
            channel->SetTimebaseSetup(&m_timebase);
            channel->Update();
        }
    }
    DDrStatus UpdateTimebase() override { return DDrStatus(); }
    DDrStatus UpdateModule(uint32_t) override { return DDrStatus(); }
    void SaveSetup() override {}
    void BackAnnotate() override {}
    void Copy(const TRcInstrGenSetups&) override {}
    void CopyChannels(const TRcInstrGenSetups&, uint32_t) override {}
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const override
    {
        if (module != 0 || channel < 0 || channel > 1 || !present[static_cast<size_t>(channel)]) {
            return nullptr;
        }
        return channel == 0 ? &m_channel : &m_channel1;
    }
    GEnTimebaseSetup* GetGEnTimebaseSetup() const override { return &m_timebase; }

    mutable GEnTimebaseSetup m_timebase;
    TRcChanDesc m_chanDesc;
    TRcChanDesc m_chanDesc1;
    mutable GEnChannelSetup m_channel;
    mutable GEnChannelSetup m_channel1;
    std::array<bool, 2> present{true, false};
};

class TestGenSetup : public TestRcInstrSetup
{
    // Set before the references below, which are made through it.
    TestGenSetups* m_own = nullptr;

public:
    TestGenSetup(UTlAttrList& list, const TRcDesc& desc)
        : TestRcInstrSetup(list, desc), timebase(*GetGenSetups(list, desc).GetGEnTimebaseSetup()),
          channel(m_own->m_channel), channel1(m_own->m_channel1), present(m_own->present)
    {}

    GEnTimebaseSetup& timebase;
    GEnChannelSetup& channel;
    GEnChannelSetup& channel1;
    std::array<bool, 2>& present;

private:
    TRcInstrGenSetups& GetGenSetups(UTlAttrList& list, const TRcDesc& desc)
    {
        if (m_own == nullptr) {
            auto setups = std::make_unique<TestGenSetups>(list, desc);
            m_own = setups.get();
            SetGenSetups(std::move(setups));
        }
        return *m_own;
    }
};
