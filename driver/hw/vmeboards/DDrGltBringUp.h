#pragma once

#include "DDrGltWindow.h"

#include <cstdint>

// Bring-up of a GLT9066 carrier: the register initialisation, FPGA reset and
// loading from the flash, the clock managers (DCMs) of FPGAs 1 "PROC" and 2
// "COMM", the temperature sensors and the VME configuration ROM image. FPGA f
// (1 to 3) has its programming control at 0xBF0 + 16 f and its reset control
// at 0xBF8 + 16 f.
class DDrGltBringUp
{
public:
    static constexpr uint32_t ProcDcm = 0x2280;
    static constexpr uint32_t CommDcm = 0x2680;
    static constexpr uint32_t RomWindow = 0x8100;
    static constexpr int32_t RomBytes = 256;

    explicit DDrGltBringUp(const DDrGltWindow& window) : m_window(window) {}

    static uint32_t ProgrammingControl(int32_t fpga) { return 0xBF0 + 16 * static_cast<uint32_t>(fpga); }
    static uint32_t ResetControl(int32_t fpga) { return 0xBF8 + 16 * static_cast<uint32_t>(fpga); }
    static const char* FpgaName(int32_t fpga);

    int32_t Init() const;
    int32_t FpgaReset(int32_t fpga) const;
    int32_t FpgaLoad(int32_t slot, int32_t fpga) const;
    int32_t LockDcm() const;
    int32_t ReadTemperature(int32_t sensor, int32_t* temperature) const;
    // Each ROM word with its bytes reversed: the image holds every word most
    // significant byte first.
    int32_t GetConfig(uint8_t* image) const;
    // Whole degrees from a sensor's register.
    static int32_t Temperature(uint32_t value);

private:
    DDrGltWindow m_window;
};
