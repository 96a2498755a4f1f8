#pragma once

#include "IS_InstrumentStateBase.h"

#include <array>
#include <cstdint>
#include <mutex>

// The state record of a delay generator: the base's keys and, under
// "GFT1208", the device's trigger status, faults, supplies, temperature
// and status-word bits. The device values are written by the instrument's
// threads and read by the server's: they have a lock of their own.
class IS_InstrumentStateDDGen : public IS_InstrumentStateBase
{
public:
    static constexpr size_t BlockSize = 24;
    using StatusBlock = std::array<uint8_t, BlockSize>;

    explicit IS_InstrumentStateDDGen(int32_t nbrModules);

    Z_Property& AsProperty(Z_Property& property) override;
    // Busy also while any command runs.
    bool IsBusy() override;

    // Copies a status block as the library filled it.
    void SetStatusBlock(const StatusBlock& block);
    void SetTriggerStatus(uint16_t status);
    void SetStatusWord(uint16_t word);

    // The block's fields, read little-endian.
    struct Fields
    {
        uint8_t alimentationFault = 0;
        uint8_t receptionFault = 0;
        uint8_t synchronisationFault = 0;
        uint8_t inhibitionFault = 0;
        uint16_t triggerStatus = 0;
        int16_t temperature = NoTemperature;
        int16_t plus2V = 0;
        int16_t plus3V = 0;
        int16_t plus2VPci = 0;
        int16_t minus6V = 0;
    };
    static Fields Decode(const StatusBlock& block);

private:
    mutable std::mutex m_deviceMutex;
    Fields m_fields;
    uint16_t m_statusWord = 0;
};
