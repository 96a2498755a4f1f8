#pragma once

#include "HW_DeviceA.h"
#include "SerialEepromSpi.h"

#include <cstdint>
#include <string>
#include <vector>

// A module for the register model with SPI EEPROMs on their register lines:
// chips on the module register "EEPROM SPI Register", one per device index,
// and one on the PCI bridge's register 0x6C. It performs the list blocks and
// the fixed-address block writes word by word, as the bus would, records
// the waits instead of waiting, and fails requests on demand.
class SpiEepromTestDevice : public HW_DeviceA
{
public:
    static constexpr uint32_t ModuleRegister = 0xB14;
    static constexpr uint32_t BridgeRegister = 0x6C;

    explicit SpiEepromTestDevice(uint32_t moduleChips = 1);

    DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) override;
    int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) override;
    void SleepAWhile(int32_t microseconds) override { sleptMicroseconds += microseconds; }
    int32_t GetInitState() const override { return 0; }
    uint32_t GetDirectWindowSize() const override { return 0x10000; }
    // The register traffic goes to the driver log, so that a caller that
    // switches the register log off silences it.
    bool IsRegLogEnabled() const override;
    void LogReg(const std::string& line) override;
    // The 32-bit value at a word address of the first module chip, its
    // bytes most significant first.
    uint32_t ModuleWord(uint32_t word) const;

    std::vector<pcimodel::SerialEepromSpi> moduleEeproms;
    pcimodel::SerialEepromSpi bridgeEeprom;

    uint64_t waitedMicroseconds = 0;
    int64_t sleptMicroseconds = 0;
    uint32_t lists = 0;
    uint32_t longestList = 0;
    // When set, list requests fail with `failure` once this many have passed.
    int64_t listsBeforeFailure = -1;
    // When set, list requests fail with `failure` once the first module chip
    // has stored this many pages: a write that stops part-way.
    int64_t pagesBeforeFailure = -1;
    int32_t failure = 0;
    bool dropBlockWrites = false;
    // The status a block write answers with (nothing is written when it fails).
    int32_t blockWriteStatus = 0;

private:
    void WriteDirect(uint32_t address, uint32_t value);
    uint32_t ReadDirect(uint32_t address) const;
};
