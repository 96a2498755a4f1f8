#pragma once

#include "GftApi.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// One simulated GFT1208: every setting the library writes, the run state
// and the trigger status. Outputs 1 to 8 fire on a trigger when their
// selection listens to the trigger input in use (local input: "Elec" only;
// optical input: any selection but 0). A device fires on a trigger or a
// push while running with the external source, at the internal rate with
// the internal source; in single-shot mode once per start. Not thread-safe:
// the registry (GftSimulation) serialises every access.
class GFTAPI_EXPORT GftSimulatedDevice
{
public:
    using Clock = std::chrono::steady_clock;

    GftSimulatedDevice(uint32_t serialNumber, uint32_t boardType, uint8_t bus, uint8_t logicalDevice,
                       std::string hostName);

    void Start(Clock::time_point now);
    void Stop();
    // The internal rate's fire when one is due. A pulse fires the outputs
    // selected when it comes, so a setting that changes the firing is
    // written after the pulses due before it.
    void FireWhenDue(Clock::time_point now);
    // The trigger status, with the internal rate's fire when one is due.
    uint16_t ReadStatus(Clock::time_point now);
    bool IsRunning() const { return m_running; }
    bool IsArmed() const;
    // An external trigger on the input (push: the push button). Before a
    // start it is lost, unless held for the next start.
    void Trigger(bool push);
    void HoldTriggerForNextStart() { m_triggerAtStart = true; }
    void FillStatusBlock(uint8_t* block) const;

    uint32_t SerialNumber() const { return m_serialNumber; }
    uint32_t BoardType() const { return m_boardType; }
    uint8_t Bus() const { return m_bus; }
    uint8_t LogicalDevice() const { return m_logicalDevice; }
    const std::string& HostName() const { return m_hostName; }

    int32_t mode = 1;
    int32_t amplitude = 5000;
    double frequency = 1000.0;
    std::array<double, GFT_DELAY_CHANNELS> delays{};
    std::array<int32_t, GFT_CHANNELS> widths{};
    std::array<int32_t, GFT_CHANNELS> selections{};
    int32_t triggerCommand = 0;
    int32_t triggerInput = 0;
    int32_t triggerMode = 0;
    int32_t triggerOutput = 0;
    int32_t triggerSource = 0;
    uint16_t statusWord = 0;
    std::array<uint8_t, GFT_STATUS_BLOCK_SIZE> statusBlock{};
    int32_t version = 2;
    int32_t revision = 1;

private:
    void Fire();
    uint16_t FiringMask() const;

    uint32_t m_serialNumber;
    uint32_t m_boardType;
    uint8_t m_bus;
    uint8_t m_logicalDevice;
    std::string m_hostName;
    bool m_running = false;
    bool m_firedSinceStart = false;
    bool m_triggerAtStart = false;
    uint16_t m_status = 0;
    Clock::time_point m_lastFire;
};
