#pragma once

#include "GftApi.h"
#include "GftSimulatedDevice.h"
#include "GftSimulation.h"
#include "ServerFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <vector>

class IS_InstrumentBase;
class IS_InstrumentServer;

// A server test with the delay generator's tables entered and scripted
// GFT1208 devices (by default one, serial DDGenFixture::Serial); the
// machines sleep 1 ms between polls. Detect() makes the server detect them.
class DDGenFixture : public ServerFixture
{
protected:
    static constexpr uint32_t Serial = 5150;

    void SetUp() override;
    void TearDown() override;

    // Detects with the devices given (none: the default one) and gives the
    // server.
    IS_InstrumentServer* Detect(const std::vector<GftSimulation::DeviceSpec>& devices = {});
    IS_InstrumentBase* Instrument() const;
    GftHandle Handle() const;

    static void OnDevice(const std::function<void(GftSimulatedDevice&)>& change)
    {
        GftSimulation::WithDevice(Serial, change);
    }
    template <typename Value> static Value Device(Value GftSimulatedDevice::*field)
    {
        Value value{};
        OnDevice([&](GftSimulatedDevice& device) { value = device.*field; });
        return value;
    }

    // Polls until the condition holds; false after five seconds.
    static bool Eventually(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::yieldCurrentThread();
        }
        return true;
    }
};
