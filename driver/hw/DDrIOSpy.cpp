#include "DDrIOSpy.h"

#include "DDrIOCtl.h"
#include "DDrIOLogSink.h"
#include "DDrIOWire.h"

#include <cstdio>
#include <string>

namespace {

// A word of a block, 0 when the block is too short to hold it.
uint32_t SpyWord(const void* block, uint32_t length, uint64_t index)
{
    if (block == nullptr || (index + 1) * 4 > length) {
        return 0;
    }
    return DDrIOWire::Load32(static_cast<const uint8_t*>(block) + 4 * index);
}

std::string SpyFormat(const char* format, uint32_t first, uint32_t second, uint32_t third = 0)
{
    char line[128];
    std::snprintf(line, sizeof line, format, first, second, third);
    return line;
}

const char* SpyRequestName(uint32_t code)
{
    switch (code) {
    case IOCTL_ACQEND_WAITFOR:
        return "IOCTL_ACQEND_WAITFOR\n";
    case IOCTL_FIND_DEVICES:
        return "IOCTL_FIND_DEVICES\n";
    case IOCTL_GET_NUMBER_DEVICES:
        return "IOCTL_GET_NUMBER_DEVICES\n";
    case IOCTL_GET_RESOURCES:
        return "IOCTL_GET_RESOURCES\n";
    case IOCTL_GET_VERSION:
        return "IOCTL_GET_VERSION\n";
    case IOCTL_INIT:
        return "IOCTL_INIT\n";
    case IOCTL_PROCESS_WAITFOR:
        return "IOCTL_PROCESS_WAITFOR\n";
    case IOCTL_RESTORE_BARS:
        return "IOCTL_RESTORE_BARS\n";
    case IOCTL_GET_RESOURCES_64:
        return "IOCTL_GET_RESOURCES_64\n";
    case IOCTL_INTRPT_STATUS:
        return "IOCTL_INTRPT_STATUS\n";
    default:
        return nullptr;
    }
}

const char* SpyBlockFormat(uint32_t code)
{
    switch (code) {
    case IOCTL_READ:
    case IOCTL_READ_FIXED:
        return "IOCTL_READ:  (s32*)[%d] <= 0x%04x\n";
    case IOCTL_READ_DMA:
        return " IOCTL_READ_DMA: (s32*)[%d] <= 0x%04x\n";
    case IOCTL_WRITE_BLK:
    case IOCTL_WRITE_BLK_FIXED:
        return "IOCTL_WRITE_BLK:  (s32*)[%d] => 0x%04x\n";
    case IOCTL_WRITE_DMA:
        return "IOCTL_WRITE_DMA:  (s32*)[%d] => 0x%04x\n";
    default:
        return nullptr;
    }
}

const char* SpyOperationFormat(uint32_t operation)
{
    switch (operation & DDrIOCtl::OperationMask) {
    case DDR_WRITE_DEV:
        return "  DDR_WRITE_DEV 0x%x => 0x%04x\n";
    case DDR_READ_DEV_INC:
        return "  DDR_READ_DEV_INC 0x%x <= 0x%04x[%d]\n";
    case DDR_READ_DEV_FIXED:
        return "  DDR_READ_DEV_FIXED 0x%x <= 0x%04x[%d]\n";
    case DDR_WRITE_IFACE:
        return "  DDR_WRITE_IFACE 0x%x => 0x%04x\n";
    case DDR_READ_IFACE:
        return "  DDR_READ_IFACE 0x%x <= 0x%04x\n";
    default:
        return nullptr;
    }
}

int32_t SpyList(int32_t number, const void* in, uint32_t inLength, const void* out, uint32_t outLength,
                DDrIOLogSink& log)
{
    log.LogIOCtrl(number, "IOCTL_READ_WRITE\n");
    const uint32_t count = SpyWord(in, inLength, 0);
    uint64_t result = 0;
    for (uint64_t i = 0; i < count && (2 + 2 * i + 2) * 4 <= inLength; ++i) {
        const uint32_t operation = SpyWord(in, inLength, 2 + 2 * i);
        const uint32_t value = SpyWord(in, inLength, 3 + 2 * i);
        const uint32_t address = operation & DDrIOCtl::AddressMask;
        const uint32_t words = DDrIOCtl::ResultWords(operation, value);
        const uint32_t read = words > 0 ? SpyWord(out, outLength, result) : 0;
        result += words;
        if ((operation & DDrIOCtl::OperationMask) == DDR_WAIT_1USEC) {
            log.LogIOCtrl(number, SpyFormat("  DDR_WAIT_1USEC %d\n", value, 0));
        } else if (const char* format = SpyOperationFormat(operation)) {
            log.LogIOCtrl(number, DDrIOCtl::IsWriteOperation(operation)
                                      ? SpyFormat(format, value, address)
                                      : SpyFormat(format, read, address, value));
        }
    }
    return static_cast<int32_t>(count);
}

} // namespace

int32_t DDrIOSpy(uint32_t request, const void* in, uint32_t inLength, const void* out, uint32_t outLength,
                 DDrIOLogSink& log)
{
    const int32_t number = ((static_cast<int32_t>(request) >> 16) - 0x8000) & 0xFFFF;
    const uint32_t code = request - (static_cast<uint32_t>(number) << 16);
    if (code == IOCTL_READ_WRITE) {
        return SpyList(number, in, inLength, out, outLength, log);
    }
    if (const char* name = SpyRequestName(code)) {
        log.LogIOCtrl(number, name);
    } else if (const char* format = SpyBlockFormat(code)) {
        log.LogIOCtrl(number, SpyFormat(format, SpyWord(in, inLength, 1), SpyWord(in, inLength, 0)));
    } else {
        log.LogIOCtrl(number, SpyFormat("IOCTL(%d)\n", code, 0));
    }
    return 0;
}
