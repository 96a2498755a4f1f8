#include "GftSimulatedDevice.h"

#include <utility>

namespace {

constexpr int32_t ElectricalSelection = 1;
constexpr int32_t DefaultWidthNanoseconds = 500;
// Tenths of a degree, at offset 10 of the status block.
constexpr int16_t DefaultTemperature = 251;
constexpr size_t TemperatureOffset = 10;
constexpr size_t TriggerStatusOffset = 8;

} // namespace

GftSimulatedDevice::GftSimulatedDevice(uint32_t serialNumber, uint32_t boardType, uint8_t bus,
                                       uint8_t logicalDevice, std::string hostName)
    : m_serialNumber(serialNumber), m_boardType(boardType), m_bus(bus), m_logicalDevice(logicalDevice),
      m_hostName(std::move(hostName))
{
    widths.fill(DefaultWidthNanoseconds);
    const auto temperature = static_cast<uint16_t>(DefaultTemperature);
    statusBlock[TemperatureOffset] = static_cast<uint8_t>(temperature & 0xFFu);
    statusBlock[TemperatureOffset + 1] = static_cast<uint8_t>(temperature >> 8);
}

void GftSimulatedDevice::Start(Clock::time_point now)
{
    m_running = true;
    mode = 0;
    // The status tells the outputs fired since this start: a start given
    // while running does not carry the earlier run's over.
    m_status = 0;
    m_firedSinceStart = false;
    m_lastFire = now;
    if (m_triggerAtStart) {
        m_triggerAtStart = false;
        Fire();
    }
}

void GftSimulatedDevice::Stop()
{
    m_running = false;
    mode = 1;
    m_status = 0;
}

bool GftSimulatedDevice::IsArmed() const
{
    return m_running && !(triggerMode == 1 && m_firedSinceStart);
}

uint16_t GftSimulatedDevice::FiringMask() const
{
    uint16_t mask = 0;
    for (int channel = 0; channel < GFT_DELAY_CHANNELS; ++channel) {
        const int32_t selection = selections[static_cast<size_t>(channel)];
        const bool fires = triggerInput == 0 ? selection == ElectricalSelection : selection != 0;
        if (fires) {
            mask = static_cast<uint16_t>(mask | (1u << channel));
        }
    }
    return mask;
}

void GftSimulatedDevice::Fire()
{
    if (!IsArmed()) {
        return;
    }
    m_status = static_cast<uint16_t>(m_status | FiringMask());
    m_firedSinceStart = true;
}

void GftSimulatedDevice::Trigger(bool push)
{
    if (triggerSource == 0 && (triggerCommand == 1) == push) {
        Fire();
    }
}

void GftSimulatedDevice::FireWhenDue(Clock::time_point now)
{
    if (m_running && triggerSource == 1 && frequency > 0.0) {
        const std::chrono::duration<double> period(1.0 / frequency);
        if (now - m_lastFire >= period) {
            m_lastFire = now;
            Fire();
        }
    }
}

uint16_t GftSimulatedDevice::ReadStatus(Clock::time_point now)
{
    FireWhenDue(now);
    return m_status;
}

void GftSimulatedDevice::FillStatusBlock(uint8_t* block) const
{
    for (size_t index = 0; index < statusBlock.size(); ++index) {
        block[index] = statusBlock[index];
    }
    block[TriggerStatusOffset] = static_cast<uint8_t>(m_status & 0xFFu);
    block[TriggerStatusOffset + 1] = static_cast<uint8_t>(m_status >> 8);
}
