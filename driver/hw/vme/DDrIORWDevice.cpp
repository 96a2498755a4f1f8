#include "DDrIORWDevice.h"

#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOResources.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"

#include <limits>

namespace {

constexpr uint32_t RequestMask = 0xF000FFFF;

uint64_t BytesOfWords(uint64_t words)
{
    return 4 * words;
}

} // namespace

uint32_t DDrIORWDevice::Control::In(uint32_t word) const
{
    return DDrIOWire::Load32(in + 4 * static_cast<size_t>(word));
}

void DDrIORWDevice::Control::Out(uint32_t word, uint32_t value) const
{
    DDrIOWire::Store32(out + 4 * static_cast<size_t>(word), value);
}

void DDrIORWDevice::Control::SetReturned(uint32_t bytes) const
{
    if (returned != nullptr) {
        *returned = bytes;
    }
}

DDrIORWDevice::DDrIORWDevice(int32_t handle, const DDrIOVmeResources& resources)
    : DDrIODevice(handle), m_resources(resources)
{}

uint32_t DDrIORWDevice::DeviceControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                      uint32_t outLength, uint32_t* returned)
{
    inLength = in != nullptr ? inLength : 0;
    outLength = out != nullptr ? outLength : 0;
    const Control control{code & RequestMask,
                          static_cast<const uint8_t*>(in),
                          inLength,
                          inLength / 4,
                          static_cast<uint8_t*>(out),
                          outLength,
                          outLength / 4,
                          returned};
    switch (control.code) {
    case IOCTL_ACQEND_WAITFOR:
        return WaitAcqEnd(control);
    case IOCTL_PROCESS_WAITFOR:
        return WaitProcEnd(control);
    case IOCTL_GET_RESOURCES:
    case IOCTL_GET_RESOURCES_64:
        return GetResources(control);
    case IOCTL_GET_VERSION:
        return GetVersion(control);
    case IOCTL_RESTORE_BARS:
        return NotSupported;
    case IOCTL_INTRPT_STATUS:
        return InterruptStatus(control);
    case IOCTL_READ:
    case IOCTL_READ_FIXED:
        return Read(control);
    case IOCTL_READ_DMA:
        return ReadDma(control);
    case IOCTL_READ_WRITE:
        return ReadWrite(control);
    case IOCTL_WRITE_BLK:
    case IOCTL_WRITE_BLK_FIXED:
        return Write(control);
    case IOCTL_WRITE_DMA:
        return WriteDma(control);
    default:
        return Success;
    }
}

void DDrIORWDevice::WaitMicroSeconds(int32_t microseconds)
{
    DDrIOInterface::SleepAWhile(microseconds);
}

uint64_t DDrIORWDevice::SpaceBytes(uint16_t space) const
{
    switch (space) {
    case 0:
        return ConfigSpaceBytes;
    case 1:
    case 2:
    case 3:
        return m_resources.windows[space - 1].size;
    default:
        return 0;
    }
}

bool DDrIORWDevice::InSpace(uint16_t space, uint64_t address, uint64_t words, bool advancing) const
{
    if (words == 0) {
        return true;
    }
    const uint64_t bytes = advancing ? BytesOfWords(words) : 4;
    return (address & ~uint64_t{3}) + bytes <= SpaceBytes(space);
}

bool DDrIORWDevice::FitsOutput(const Control& control, uint64_t bytes)
{
    control.SetReturned(static_cast<uint32_t>(bytes));
    return bytes <= control.outLength;
}

uint32_t DDrIORWDevice::WaitAcqEnd(const Control& control)
{
    return Wait(control);
}

uint32_t DDrIORWDevice::WaitProcEnd(const Control& control)
{
    return Wait(control);
}

uint32_t DDrIORWDevice::Wait(const Control& control)
{
    if (control.inWords < 1 || static_cast<int32_t>(control.In(0)) < -1) {
        return InvalidParameter;
    }
    if (!FitsOutput(control, 4)) {
        return BufferTooSmall;
    }
    const auto timeout = static_cast<int32_t>(control.In(0));
    uint32_t answer = 0;
    if (timeout >= 0) {
        for (int64_t poll = 0; poll <= timeout; ++poll) {
            uint32_t status = 0;
            Read32(2, PollStatusRegister, &status);
            if ((status & PollBusyBit) == 0) {
                Read32(2, WaitAnswerRegister, &answer);
                control.Out(0, answer & ~DDrIOCtl::WaitTimeOutBit);
                return Success;
            }
            WaitMicroSeconds(PollIntervalMicroseconds);
        }
    }
    Read32(2, WaitAnswerRegister, &answer);
    control.Out(0, answer | DDrIOCtl::WaitTimeOutBit);
    return Success;
}

uint32_t DDrIORWDevice::GetResources(const Control& control)
{
    if (!FitsOutput(control, DDrIOResources::Bytes)) {
        return BufferTooSmall;
    }
    m_resources.Reply().Encode(control.out);
    return Success;
}

uint32_t DDrIORWDevice::GetVersion(const Control& control)
{
    if (!FitsOutput(control, 4)) {
        return BufferTooSmall;
    }
    control.Out(0, UnknownVersion);
    return Success;
}

uint32_t DDrIORWDevice::InterruptStatus(const Control& control)
{
    if (!FitsOutput(control, 4)) {
        return BufferTooSmall;
    }
    uint32_t value = 0;
    Read32(2, 0, &value);
    control.Out(0, value);
    return Success;
}

uint32_t DDrIORWDevice::Read(const Control& control)
{
    return ReadWords(control, control.code == IOCTL_READ);
}

uint32_t DDrIORWDevice::ReadDma(const Control& control)
{
    return ReadWords(control, false);
}

uint32_t DDrIORWDevice::ReadWords(const Control& control, bool advancing)
{
    if (control.inWords < 2) {
        return InvalidParameter;
    }
    const uint32_t address = control.In(0);
    const uint32_t words = control.In(1);
    if (BytesOfWords(words) > std::numeric_limits<uint32_t>::max() ||
        !InSpace(2, address, words, advancing)) {
        return InvalidParameter;
    }
    if (!FitsOutput(control, BytesOfWords(words))) {
        return BufferTooSmall;
    }
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t value = 0;
        Read32(2, advancing ? address + BytesOfWords(i) : address, &value);
        control.Out(i, value);
    }
    return Success;
}

uint32_t DDrIORWDevice::Write(const Control& control)
{
    control.SetReturned(0);
    if (control.inWords < 2) {
        return InvalidParameter;
    }
    const uint32_t address = control.In(0);
    const uint32_t words = control.In(1);
    const bool advancing = control.code == IOCTL_WRITE_BLK;
    if (control.inWords - 2 < uint64_t{words} || !InSpace(2, address, words, advancing)) {
        return InvalidParameter;
    }
    for (uint32_t i = 0; i < words; ++i) {
        Write32(2, advancing ? address + BytesOfWords(i) : address, control.In(2 + i));
    }
    return Success;
}

uint32_t DDrIORWDevice::WriteDma(const Control& control)
{
    control.SetReturned(0);
    if (control.inWords < 2) {
        return InvalidParameter;
    }
    const uint32_t address = control.In(0);
    const uint32_t words = control.In(1);
    if (control.outWords < words || !InSpace(2, address, words, false)) {
        return InvalidParameter;
    }
    for (uint32_t i = 0; i < words; ++i) {
        Write32(2, address, DDrIOWire::Load32(control.out + BytesOfWords(i)));
    }
    return Success;
}

bool DDrIORWDevice::ListInSpaces(const Control& control, uint32_t operations) const
{
    for (uint32_t i = 0; i < operations; ++i) {
        const uint32_t operation = control.In(2 + 2 * i);
        const uint32_t value = control.In(3 + 2 * i);
        const uint32_t address = operation & DDrIOCtl::AddressMask;
        bool inside = true;
        switch (operation & DDrIOCtl::OperationMask) {
        case DDR_WRITE_DEV:
            inside = InSpace(2, address, 1, false) && InSpace(1, 0x5C, 1, false);
            break;
        case DDR_READ_DEV_INC:
            inside = InSpace(2, address, value, true);
            break;
        case DDR_READ_DEV_FIXED:
            inside = InSpace(2, address, value, false);
            break;
        case DDR_WRITE_IFACE:
        case DDR_READ_IFACE:
            inside = InSpace(1, address, 1, false);
            break;
        case DDR_WRITE_CONFIG:
        case DDR_READ_CONFIG:
            inside = InSpace(0, address, 1, false);
            break;
        default:
            break;
        }
        if (!inside) {
            return false;
        }
    }
    return true;
}

uint32_t DDrIORWDevice::ReadWrite(const Control& control)
{
    if (control.inWords < 2) {
        control.SetReturned(0);
        return InvalidParameter;
    }
    const uint32_t operations = control.In(0);
    const uint32_t resultWords = control.In(1);
    if (control.inWords - 2 < 2 * uint64_t{operations} || BytesOfWords(resultWords) > UINT32_MAX) {
        control.SetReturned(0);
        return InvalidParameter;
    }
    if (!FitsOutput(control, BytesOfWords(resultWords))) {
        return BufferTooSmall;
    }
    if (!ListInSpaces(control, operations)) {
        // Nothing of the list was done: the count set for its words would
        // pass the output block's contents off as the module's.
        control.SetReturned(0);
        return InvalidParameter;
    }
    uint32_t stored = 0;
    const auto store = [&](uint32_t value) {
        if (stored >= resultWords) {
            return false;
        }
        control.Out(stored++, value);
        return true;
    };
    for (uint32_t i = 0; i < operations; ++i) {
        const uint32_t operation = control.In(2 + 2 * i);
        const uint32_t value = control.In(3 + 2 * i);
        const uint32_t address = operation & DDrIOCtl::AddressMask;
        uint32_t word = 0;
        // A configuration word goes through a window the back end maps for
        // it: when that fails, the list ends with the back end's status
        // rather than answer a word never read or a write never made.
        int32_t configuration = VI_SUCCESS;
        switch (operation & DDrIOCtl::OperationMask) {
        case DDR_WRITE_DEV:
            Write32(2, address, value);
            Write32(1, 0x5C, value);
            break;
        case DDR_READ_DEV_INC:
        case DDR_READ_DEV_FIXED: {
            const bool advancing = (operation & DDrIOCtl::OperationMask) == DDR_READ_DEV_INC;
            for (uint32_t n = 0; n < value; ++n) {
                Read32(2, advancing ? address + BytesOfWords(n) : address, &word);
                if (!store(word)) {
                    return BufferTooSmall;
                }
            }
            break;
        }
        case DDR_WRITE_IFACE:
            Write32(1, address, value);
            break;
        case DDR_READ_IFACE:
            Read32(1, address, &word);
            if (!store(word)) {
                return BufferTooSmall;
            }
            break;
        case DDR_WAIT_1USEC:
            WaitMicroSeconds(static_cast<int32_t>(value));
            break;
        case DDR_WRITE_CONFIG:
            configuration = Write32(0, address, value);
            break;
        case DDR_READ_CONFIG:
            configuration = Read32(0, address, &word);
            if (configuration == VI_SUCCESS && !store(word)) {
                return BufferTooSmall;
            }
            break;
        default:
            break;
        }
        if (configuration != VI_SUCCESS) {
            // Only the words stored so far were read: the count set for the
            // whole list would pass the unread ones off as the module's.
            control.SetReturned(static_cast<uint32_t>(BytesOfWords(stored)));
            return static_cast<uint32_t>(configuration);
        }
    }
    return Success;
}
