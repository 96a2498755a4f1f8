#pragma once

#include "DDrFrt1066.h"
#include "DDrGltWindow.h"

#include <cstdint>

// Set-up of an FRT9566 module: the mezzanine's clock distribution, its two
// ADCs and their data paths, gains and offsets, test modes, the acquisition
// start and stop, the FIFO fill and the gain and offset records of the EEPROM
// (eight records of 20 bytes from byte 168: header 0xE0070001, gain << 16 |
// offset, three words 0). The carrier sequences are the FRT1066's, in the
// FRT9566's variant. Gain and offset pairs: entry i is pairs[2 i] (gain) and
// pairs[2 i + 1] (offset).
class DDrFrt9566
{
public:
    static constexpr uint32_t MezzanineId = 0x401C;
    static constexpr uint32_t Adc0Control = 0x405C;
    static constexpr uint32_t Adc1Control = 0x407C;
    static constexpr uint32_t ClockDistribution = 0x40EC;
    static constexpr uint32_t MainCs = 0x4200;
    static constexpr uint32_t InputFifoSt = 0x4210;
    static constexpr uint32_t OutputFifoSt = 0x4214;
    static constexpr uint32_t TimebaseCs = 0x421C;
    static constexpr uint32_t AcquisitionCs = 0x4220;
    static constexpr uint32_t TestCs = 0x4228;
    static constexpr uint32_t Adc0DataCtrl = 0x4230;
    static constexpr uint32_t Adc1DataCtrl = 0x4234;
    static constexpr uint32_t AdcInputSt = 0x4238;
    static constexpr uint32_t GainOffsetCtrl = 0x4240;
    static constexpr uint32_t GainOffsetValue = 0x4244;
    static constexpr uint32_t FirmwareRevision = 0x427C;
    static constexpr int32_t CaliberAddress = 168;
    static constexpr int32_t Records = 8;
    static constexpr int32_t RecordWords = 5;
    static constexpr uint32_t RecordHeader = 0xE0070001;
    static constexpr uint32_t InvalidHeader = 0xFFFFFFFF;

    explicit DDrFrt9566(const DDrGltWindow& window)
        : m_window(window), m_carrier(window, DDrFrt1066::Model::Frt9566)
    {}

    const DDrFrt1066& Carrier() const { return m_carrier; }

    int32_t InitMezz() const;
    int32_t ConfigMezz(int32_t mode) const;
    int32_t ConfigMezzWc(const uint16_t* pairs) const;
    int32_t StartAcquisition() const;
    int32_t StopAcquisition() const;
    int32_t FillFifo(int32_t wait, int32_t finish) const;
    int32_t WriteCaliber(const uint16_t* pairs) const;
    int32_t ReadCaliber(uint16_t* pairs) const;

private:
    // The timebase's status: 0 with a clock, else the FRT9566 time-base error.
    int32_t TimebaseResult() const;
    // The input status, then the input FIFO, then the output FIFO: the last
    // failing condition.
    int32_t FifoCheck() const;
    // Up to the acquisition control cleared: the result of the timebase.
    int32_t PrepareMezz() const;

    DDrGltWindow m_window;
    DDrFrt1066 m_carrier;
};
