#include "FlashTestDevice.h"

#include "DDrIOCtl.h"
#include "MvStatusCodes.h"

DDrStatus FlashTestDevice::ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes)
{
    *returnedBytes = 0;
    for (uint32_t i = 0; failReadOf != 0 && i < list[0]; ++i) {
        if ((list[2 + 2 * i] & DDrIOCtl::OperationMask) == DDR_READ_DEV_FIXED &&
            (list[2 + 2 * i] & DDrIOCtl::AddressMask) == failReadOf) {
            if (failReadAfter > 0) {
                --failReadAfter;
                break;
            }
            failReadOf = 0;
            return MORVANE_ERROR_IO_READ;
        }
    }
    for (uint32_t i = 0; failWriteOf != 0 && i < list[0]; ++i) {
        if ((list[2 + 2 * i] & DDrIOCtl::OperationMask) == DDR_WRITE_DEV &&
            (list[2 + 2 * i] & DDrIOCtl::AddressMask) == failWriteOf) {
            failWriteOf = 0;
            return MORVANE_ERROR_IO_WRITE;
        }
    }
    uint32_t stored = 0;
    for (uint32_t i = 0; i < list[0]; ++i) {
        const uint32_t operation = list[2 + 2 * i] & DDrIOCtl::OperationMask;
        const uint32_t address = list[2 + 2 * i] & DDrIOCtl::AddressMask;
        const uint32_t value = list[3 + 2 * i];
        const bool handled = pcimodel::FlashController::Handles(address);
        if (operation == DDR_WRITE_DEV && handled) {
            commands += address == pcimodel::FlashController::CommandRegister ? 1 : 0;
            flash.Write(address, value);
        } else if (operation == DDR_READ_DEV_FIXED) {
            for (uint32_t k = 0; k < value && stored < list[1]; ++k) {
                results[stored++] = handled ? flash.Read(address) : 0;
            }
        } else if (operation == DDR_WAIT_1USEC) {
            waitedMicroseconds += value;
        }
    }
    *returnedBytes = 4 * stored;
    return DDrStatus();
}

int32_t FlashTestDevice::Write(const uint32_t*, uint32_t, int32_t, int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
