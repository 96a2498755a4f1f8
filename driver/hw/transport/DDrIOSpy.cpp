#include "DDrIOSpy.h"

#include "DDrLog.h"

namespace {

constexpr uint32_t WordBytes = 4;
constexpr uint32_t IoctlReadWrite = 0x80002114;
constexpr uint32_t ListHeaderWords = 2;

struct SpyBlock
{
    const int32_t* words;
    uint32_t count;

    bool Holds(uint32_t index) const { return words != nullptr && index < count; }
};

const char* PlainRequestName(uint32_t code)
{
    switch (code) {
    case 0x80002000:
        return "IOCTL_ACQEND_WAITFOR\n";
    case 0x80002020:
        return "IOCTL_FIND_DEVICES\n";
    case 0x80002024:
        return "IOCTL_GET_NUMBER_DEVICES\n";
    case 0x80002040:
        return "IOCTL_GET_RESOURCES\n";
    case 0x80002044:
        return "IOCTL_GET_VERSION\n";
    case 0x80002050:
        return "IOCTL_INIT\n";
    case 0x8000205C:
        return "IOCTL_PROCESS_WAITFOR\n";
    case 0x80002064:
        return "IOCTL_RESTORE_BARS\n";
    case 0x80002080:
        return "IOCTL_GET_RESOURCES_64\n";
    case 0x8000208C:
        return "IOCTL_INTRPT_STATUS\n";
    default:
        return nullptr;
    }
}

// The block transfers name their address (input word 1) and count (word 0).
const char* TransferFormat(uint32_t code)
{
    switch (code) {
    case 0x80002100:
    case 0x80002104:
        return "IOCTL_READ:  (s32*)[%d] <= 0x%04x\n";
    case 0x8000210A:
        return " IOCTL_READ_DMA: (s32*)[%d] <= 0x%04x\n";
    case 0x80002140:
    case 0x80002144:
        return "IOCTL_WRITE_BLK:  (s32*)[%d] => 0x%04x\n";
    case 0x80002149:
        return "IOCTL_WRITE_DMA:  (s32*)[%d] => 0x%04x\n";
    default:
        return nullptr;
    }
}

const char* TransferName(uint32_t code)
{
    switch (code) {
    case 0x8000210A:
        return " IOCTL_READ_DMA:\n";
    case 0x80002140:
    case 0x80002144:
        return "IOCTL_WRITE_BLK:\n";
    case 0x80002149:
        return "IOCTL_WRITE_DMA:\n";
    default:
        return "IOCTL_READ:\n";
    }
}

void SpyTransfer(int32_t device, uint32_t code, const SpyBlock& in)
{
    if (in.Holds(1)) {
        DDrLogIOCtrl(device, TransferFormat(code), in.words[1], static_cast<uint32_t>(in.words[0]));
    } else {
        DDrLogIOCtrl(device, "%s", TransferName(code));
    }
}

void SpyReadCommand(int32_t device, const char* name, uint32_t address, int32_t value, const SpyBlock& out,
                    uint32_t& nextResult, bool withCount)
{
    if (out.Holds(nextResult)) {
        const uint32_t result = static_cast<uint32_t>(out.words[nextResult++]);
        if (withCount) {
            DDrLogIOCtrl(device, "  %s 0x%x <= 0x%04x[%d]\n", name, result, address, value);
        } else {
            DDrLogIOCtrl(device, "  %s 0x%x <= 0x%04x\n", name, result, address);
        }
    } else if (withCount) {
        DDrLogIOCtrl(device, "  %s <= 0x%04x[%d]\n", name, address, value);
    } else {
        DDrLogIOCtrl(device, "  %s <= 0x%04x\n", name, address);
    }
}

void SpyCommand(int32_t device, uint32_t command, int32_t value, const SpyBlock& out, uint32_t& nextResult)
{
    const uint32_t address = command & 0x0FFFFFFF;
    switch (command >> 28) {
    case 0x0:
        DDrLogIOCtrl(device, "  DDR_WRITE_DEV 0x%x => 0x%04x\n", static_cast<uint32_t>(value), address);
        break;
    case 0x1:
        SpyReadCommand(device, "DDR_READ_DEV_INC", address, value, out, nextResult, true);
        break;
    case 0x2:
        SpyReadCommand(device, "DDR_READ_DEV_FIXED", address, value, out, nextResult, true);
        break;
    case 0x3:
        DDrLogIOCtrl(device, "  DDR_WRITE_IFACE 0x%x => 0x%04x\n", static_cast<uint32_t>(value), address);
        break;
    case 0x4:
        SpyReadCommand(device, "DDR_READ_IFACE", address, value, out, nextResult, false);
        break;
    case 0x5:
        DDrLogIOCtrl(device, "  DDR_WAIT_1USEC %d\n", value);
        break;
    default:
        break;
    }
}

// The list's own count, bounded by the pairs the input holds.
uint32_t ListCommands(const SpyBlock& in)
{
    if (!in.Holds(0) || in.words[0] <= 0) {
        return 0;
    }
    const uint32_t pairsHeld = in.count > ListHeaderWords ? (in.count - ListHeaderWords) / 2 : 0;
    const uint32_t asked = static_cast<uint32_t>(in.words[0]);
    return asked < pairsHeld ? asked : pairsHeld;
}

int32_t SpyList(int32_t device, const SpyBlock& in, const SpyBlock& out)
{
    DDrLogIOCtrl(device, "IOCTL_READ_WRITE\n");
    const uint32_t commands = ListCommands(in);
    uint32_t nextResult = 0;
    for (uint32_t i = 0; i < commands; ++i) {
        const uint32_t word = ListHeaderWords + 2 * i;
        SpyCommand(device, static_cast<uint32_t>(in.words[word]), in.words[word + 1], out, nextResult);
    }
    return static_cast<int32_t>(commands);
}

} // namespace

int32_t DDrIOSpy(int32_t request, const int32_t* in, uint32_t inLength, const int32_t* out,
                 uint32_t outLength)
{
    const uint32_t packed = static_cast<uint32_t>(request);
    const uint32_t shifted = static_cast<uint32_t>(request >> 16);
    const int32_t device = static_cast<int32_t>((shifted - 0x8000u) & 0xFFFFu);
    const uint32_t code = packed - (static_cast<uint32_t>(device) << 16);
    const SpyBlock input{in, inLength / WordBytes};
    const SpyBlock output{out, outLength / WordBytes};
    if (!DDrLog::IsIOCtrlLogEnabled()) {
        return code == IoctlReadWrite ? static_cast<int32_t>(ListCommands(input)) : 0;
    }
    if (code == IoctlReadWrite) {
        return SpyList(device, input, output);
    }
    if (const char* name = PlainRequestName(code)) {
        DDrLogIOCtrl(device, "%s", name);
    } else if (TransferFormat(code) != nullptr) {
        SpyTransfer(device, code, input);
    } else {
        DDrLogIOCtrl(device, "IOCTL(%d)\n", static_cast<int32_t>(code));
    }
    return 0;
}
