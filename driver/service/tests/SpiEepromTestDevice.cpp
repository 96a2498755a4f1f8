#include "SpiEepromTestDevice.h"

#include "DDrIOCtl.h"
#include "DDrLog.h"
#include "MvStatusCodes.h"

#include <algorithm>

SpiEepromTestDevice::SpiEepromTestDevice(uint32_t moduleChips)
    : bridgeEeprom(pcimodel::SerialEepromSpi::BridgeRegisterLines())
{
    for (uint32_t index = 0; index < moduleChips; ++index) {
        moduleEeproms.emplace_back(pcimodel::SerialEepromSpi::ModuleRegisterLines(index));
    }
}

bool SpiEepromTestDevice::IsRegLogEnabled() const
{
    return DDrLog::IsRegistersLogEnabled();
}

void SpiEepromTestDevice::LogReg(const std::string& line)
{
    DDrLogReg(nullptr, "%s", line.c_str());
}

void SpiEepromTestDevice::WriteDirect(uint32_t address, uint32_t value)
{
    if (address == ModuleRegister) {
        for (pcimodel::SerialEepromSpi& chip : moduleEeproms) {
            chip.WriteRegister(value);
        }
    }
}

uint32_t SpiEepromTestDevice::ReadDirect(uint32_t address) const
{
    if (address != ModuleRegister || moduleEeproms.empty()) {
        return 0;
    }
    // The chips share the data line; a deselected chip leaves it high.
    uint32_t word = moduleEeproms.front().ReadRegister();
    for (const pcimodel::SerialEepromSpi& chip : moduleEeproms) {
        word &= chip.ReadRegister();
    }
    return word;
}

DDrStatus SpiEepromTestDevice::ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes)
{
    *returnedBytes = 0;
    ++lists;
    longestList = std::max(longestList, list[0]);
    if (listsBeforeFailure == 0) {
        return DDrStatus(failure);
    }
    if (pagesBeforeFailure >= 0 && !moduleEeproms.empty() && !moduleEeproms[0].IsBusy() &&
        moduleEeproms[0].WriteCycles().size() >= static_cast<uint64_t>(pagesBeforeFailure)) {
        return DDrStatus(failure);
    }
    if (listsBeforeFailure > 0) {
        --listsBeforeFailure;
    }
    uint32_t stored = 0;
    for (uint32_t i = 0; i < list[0]; ++i) {
        const uint32_t operation = list[2 + 2 * i] & DDrIOCtl::OperationMask;
        const uint32_t address = list[2 + 2 * i] & DDrIOCtl::AddressMask;
        const uint32_t value = list[3 + 2 * i];
        if (operation == DDR_WRITE_DEV) {
            WriteDirect(address, value);
        } else if (operation == DDR_READ_DEV_FIXED) {
            for (uint32_t k = 0; k < value && stored < list[1]; ++k) {
                results[stored++] = ReadDirect(address);
            }
        } else if (operation == DDR_WRITE_IFACE && address == BridgeRegister) {
            bridgeEeprom.WriteRegister(value);
        } else if (operation == DDR_READ_IFACE && stored < list[1]) {
            results[stored++] = address == BridgeRegister ? bridgeEeprom.ReadRegister() : 0;
        } else if (operation == DDR_WAIT_1USEC) {
            waitedMicroseconds += value;
        }
    }
    *returnedBytes = 4 * stored;
    return DDrStatus();
}

int32_t SpiEepromTestDevice::Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t)
{
    if (words < 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    if (blockWriteStatus != 0) {
        return blockWriteStatus;
    }
    if (!dropBlockWrites) {
        for (int32_t k = 0; k < words; ++k) {
            WriteDirect(address, buffer[k]);
        }
    }
    return 0;
}

uint32_t SpiEepromTestDevice::ModuleWord(uint32_t word) const
{
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        value = value << 8 | moduleEeproms[0].Byte(4 * word + k);
    }
    return value;
}
