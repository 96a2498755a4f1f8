#pragma once

#include "DDrDeviceSim.h"
#include "SerialEepromSpi.h"

#include <array>
#include <memory>
#include <optional>

// A simulated board for the tests of the simulated device: data reads come
// from the simulated memory, register lists from a small register file,
// waits answer what the test sets. Its SPI EEPROMs sit on the lines of the
// module register "EEPROM SPI Register" (device index 0) and of the bridge's
// register 0x6C, as on the modules. The family it was made for is kept.
class TestSimBoard : public DDrDeviceSim
{
public:
    static constexpr uint32_t Registers = 64;
    static constexpr uint32_t SpiEepromRegister = 0xB14;
    static constexpr uint32_t BridgeEepromRegister = 0x6C;

    TestSimBoard(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                 const UTlIniFile& iniFile);

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;
    // The version request answers kernelVersion when the test set it, and
    // fails when versionFails is set.
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    std::array<uint32_t, Registers> registers{};
    pcimodel::SerialEepromSpi spiEeprom{pcimodel::SerialEepromSpi::ModuleRegisterLines(0)};
    pcimodel::SerialEepromSpi bridgeEeprom{pcimodel::SerialEepromSpi::BridgeRegisterLines()};
    uint32_t waitAnswer = 1;
    uint32_t lastTimeout = 0;
    std::optional<uint32_t> kernelVersion;
    bool versionFails = false;
    // The EEPROM reads of the boards made from now on that fail with
    // MORVANE_ERROR_IO_READ: the first read of a board is the one made while
    // its device opens.
    static inline int32_t eepromReadsToFail = 0;
    // Where the last data read was answered and how many bytes it had.
    const uint32_t* lastReadOutput = nullptr;
    uint32_t lastReadOutLength = 0;

private:
    void WriteRegister(uint32_t operation, uint32_t address, uint32_t value);
    uint32_t ReadRegister(uint32_t operation, uint32_t address) const;
};
