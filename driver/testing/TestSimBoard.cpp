#include "TestSimBoard.h"

#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cstring>

TestSimBoard::TestSimBoard(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                           const UTlIniFile& iniFile)
    : DDrDeviceSim(logFile, model, options, iniFile)
{}

std::unique_ptr<DDrDeviceSim> TestSimBoard::Make(DDrLogFile& logFile, const DDrModel& model,
                                                 const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    return std::make_unique<TestSimBoard>(logFile, model, options, iniFile);
}

uint32_t TestSimBoard::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8) {
        return WinInvalidParameter;
    }
    const uint32_t address = input[0] / 4;
    const uint32_t count = input[1];
    lastReadOutput = output;
    lastReadOutLength = outLength;
    if (outLength / 4 < count) {
        return WinBufferTooSmall;
    }
    if (address > Memory().size() || count > Memory().size() - address) {
        return WinInvalidParameter;
    }
    std::copy_n(Memory().begin() + address, count, output);
    *returned = 4 * count;
    return WinSuccess;
}

void TestSimBoard::WriteRegister(uint32_t operation, uint32_t address, uint32_t value)
{
    if (operation == DDR_WRITE_DEV && address == SpiEepromRegister) {
        spiEeprom.WriteRegister(value);
    } else if (operation == DDR_WRITE_IFACE && address == BridgeEepromRegister) {
        bridgeEeprom.WriteRegister(value);
    } else if (operation == DDR_WRITE_DEV) {
        registers[address / 4 % Registers] = value;
    }
}

uint32_t TestSimBoard::ReadRegister(uint32_t operation, uint32_t address) const
{
    if (operation == DDR_READ_DEV_FIXED && address == SpiEepromRegister) {
        return spiEeprom.ReadRegister();
    }
    if (operation == DDR_READ_IFACE && address == BridgeEepromRegister) {
        return bridgeEeprom.ReadRegister();
    }
    return registers[address / 4 % Registers];
}

uint32_t TestSimBoard::ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                     uint32_t outLength, uint32_t* returned)
{
    const uint32_t commands = input[0];
    if (inLength / 8 < 1 + static_cast<uint64_t>(commands)) {
        return WinInvalidParameter;
    }
    uint32_t written = 0;
    for (uint32_t k = 0; k < commands; ++k) {
        const uint32_t operation = input[2 + 2 * k] & DDrIOCtl::OperationMask;
        const uint32_t address = input[2 + 2 * k] & DDrIOCtl::AddressMask;
        const uint32_t value = input[3 + 2 * k];
        if (DDrIOCtl::IsWriteOperation(operation)) {
            WriteRegister(operation, address, value);
        } else if (DDrIOCtl::IsReadOperation(operation)) {
            for (uint32_t n = 0; n < value && 4 * (written + 1) <= outLength; ++n) {
                output[written++] = ReadRegister(operation, address);
            }
        }
    }
    *returned = 4 * written;
    return WinSuccess;
}

uint32_t TestSimBoard::WaitForAcqEnd(uint32_t timeoutMs)
{
    lastTimeout = timeoutMs;
    return waitAnswer;
}

uint32_t TestSimBoard::WaitForProcEnd(uint32_t timeoutMs)
{
    lastTimeout = timeoutMs;
    return waitAnswer | 2;
}

DDrStatus TestSimBoard::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                        uint32_t outLength, uint32_t* returned)
{
    if (versionFails && DDrIOCtl::RequestOf(code) == IOCTL_GET_VERSION) {
        return DDrStatus(VI_ERROR_IO);
    }
    if (eepromReadsToFail > 0 && DDrIOCtl::RequestOf(code) == IOCTL_READ_EEPROM) {
        --eepromReadsToFail;
        return MORVANE_ERROR_IO_READ;
    }
    if (!kernelVersion || DDrIOCtl::RequestOf(code) != IOCTL_GET_VERSION || out == nullptr || outLength < 4) {
        return DDrDeviceSim::DeviceIOControl(code, in, inLength, out, outLength, returned);
    }
    DDrIOWire::Store32(static_cast<uint8_t*>(out), *kernelVersion);
    if (returned != nullptr) {
        *returned = sizeof *kernelVersion;
    }
    return DDrStatus();
}
