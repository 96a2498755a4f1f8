#include "DDrIOAlmaDevice.h"

#include "DDrAlmaInterruptWait.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"
#include "UTlPipeSignalHeld.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t ReadBlockMode = 0x44B0FF30;
constexpr uint32_t ReadTwoEdgeMode = 0x4600FF30;
constexpr uint32_t Read64BitMode = 0x4480FF30;
constexpr uint32_t WriteBlockMode = 0x04B0FF30;
constexpr uint32_t WriteTwoEdgeMode = 0x0600FF30;
constexpr uint32_t Write64BitMode = 0x0480FF30;
constexpr uint32_t InterruptControlRegister = 0x68;
constexpr uint32_t InterruptEnables = 0x00000900;
constexpr uint32_t InterruptBlock = 0x304;
constexpr uint32_t InterruptAcknowledge = 0x310;
constexpr uint32_t AcknowledgeProcessingEnd = 0x84000000;

bool Aligned(uint64_t value, uint64_t alignment)
{
    return value % alignment == 0;
}

} // namespace

DDrIOAlmaDevice::DDrIOAlmaDevice(int32_t handle, const DDrIOVmeResources& resources,
                                 DDrIOAlmaLibrary* library, uint32_t vmeBus, int32_t configSelect)
    : DDrIOMmapDevice(handle, resources, library, vmeBus, configSelect), m_alma(library)
{}

uint32_t DDrIOAlmaDevice::Transfer(uint8_t* buffer, uint32_t words, uint32_t mode)
{
    const uint32_t dataWindow = GetResourceRecord().windows[3].busAddress;
    uint32_t answer = Success;
    for (uint32_t done = 0; done < words;) {
        const uint32_t chunk = std::min(words - done, MaxChunkWords);
        const int result = m_alma->Node().UserDma(dataWindow, buffer + 4 * uint64_t{done}, 4 * chunk, mode);
        if (result != 0) {
            const int error = errno;
            // A standard error nobody reads any more loses the report; a
            // SIGPIPE would end the host in the middle of its readout.
            const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
            std::fprintf(stderr, "Alma User DMA returned error code %x: %x: %s\n",
                         static_cast<unsigned>(result), static_cast<unsigned>(error), std::strerror(error));
            answer = static_cast<uint32_t>(MORVANE_ERROR_IO_VME_ACCESS);
        }
        done += chunk;
    }
    return answer;
}

uint32_t DDrIOAlmaDevice::ReadDma(const Control& control)
{
    const uint32_t dataWindow = GetResourceRecord().windows[3].busAddress;
    if (control.inWords < 2 || m_alma == nullptr) {
        return DDrIOMmapDevice::ReadDma(control);
    }
    const uint32_t address = control.In(0);
    const uint32_t words = control.In(1);
    if (!Aligned(reinterpret_cast<uintptr_t>(control.out), 8) || !Aligned(address, 4) || dataWindow == 0 ||
        !Aligned(words, 2)) {
        return DDrIOMmapDevice::ReadDma(control);
    }
    if (4 * uint64_t{words} > std::numeric_limits<uint32_t>::max() || !InSpace(2, address, 1, false)) {
        return InvalidParameter;
    }
    if (!FitsOutput(control, 4 * uint64_t{words})) {
        return BufferTooSmall;
    }
    Write32(1, DataAddressRegister, address);
    uint32_t mode = Read64BitMode;
    if (!Aligned(dataWindow, 8)) {
        mode = ReadBlockMode;
    } else if (Aligned(words, 4)) {
        mode = ReadTwoEdgeMode;
    }
    // The node hands the words over in host order; the reply block carries
    // them in wire order.
    const uint32_t answer = Transfer(control.out, words, mode);
    DDrIOWire::ToWire(reinterpret_cast<uint32_t*>(control.out), words);
    return answer;
}

uint32_t DDrIOAlmaDevice::WriteDma(const Control& control)
{
    const uint32_t dataWindow = GetResourceRecord().windows[3].busAddress;
    if (control.inWords < 2 || m_alma == nullptr) {
        return DDrIOMmapDevice::WriteDma(control);
    }
    const uint32_t address = control.In(0);
    const uint32_t words = control.In(1);
    if ((address & 0xFF) != 0 || dataWindow == 0) {
        return DDrIOMmapDevice::WriteDma(control);
    }
    control.SetReturned(0);
    if (control.outWords < words || !InSpace(2, address, 1, false)) {
        return InvalidParameter;
    }
    Write32(1, DataAddressRegister, address);
    uint32_t mode = Write64BitMode;
    if (!Aligned(dataWindow, 8) || !Aligned(reinterpret_cast<uintptr_t>(control.out), 8) ||
        !Aligned(words, 2)) {
        mode = WriteBlockMode;
    } else if (Aligned(words, 4)) {
        mode = WriteTwoEdgeMode;
    }
    if constexpr (std::endian::native != std::endian::little) {
        // The data block is in wire order; the node takes host-order words.
        std::vector<uint32_t> host(words);
        for (uint32_t i = 0; i < words; ++i) {
            host[i] = DDrIOWire::Load32(control.out + 4 * uint64_t{i});
        }
        return Transfer(reinterpret_cast<uint8_t*>(host.data()), words, mode);
    }
    return Transfer(control.out, words, mode);
}

uint32_t DDrIOAlmaDevice::WaitProcEnd(const Control& control)
{
    if (m_alma == nullptr) {
        return DDrIOMmapDevice::WaitProcEnd(control);
    }
    if (control.inWords < 1 || static_cast<int32_t>(control.In(0)) < 0) {
        return InvalidParameter;
    }
    if (!FitsOutput(control, 4)) {
        return BufferTooSmall;
    }
    const uint32_t milliseconds = control.In(0);
    uint32_t status = 0;
    {
        DDrAlmaInterruptWait wait(m_alma->Node(), ProcessingVector);
        // Without its vector or its level the wait could never be woken. It
        // answers no word: a returned length would pass the caller's word off
        // as the module's status.
        if (!wait.Registered() || !m_alma->HoldLevel(ProcessingLevel)) {
            control.SetReturned(0);
            return static_cast<uint32_t>(MORVANE_ERROR_HW_FAILURE);
        }
        Write32(1, InterruptControlRegister, InterruptEnables);
        // The end stays enabled after a wait: one that comes before the next
        // wait is registered wakes only the waits of the vector already
        // there (another module's, which waits on), and this one would wait
        // for an interrupt that never comes. Enabled anew, a pending end
        // interrupts again, now for this wait too.
        Write32(2, InterruptBlock, 0);
        Write32(2, InterruptBlock, ProcessingEndCause);
        // Every module of the crate signals on the same vector.
        const auto processingEnded = [this] {
            uint32_t word = 0;
            Read32(2, InterruptBlock, &word);
            return (word & ProcessingEndCause) != 0;
        };
        // A time-out of 0 asks for the state as it is, as a processing wait
        // of 0 ms (or less, taken as 0) on the PCI bus answers at once: the
        // bridge's timer would arm nothing for it, and the wait would last
        // until an end that may never come.
        if (milliseconds > 0) {
            wait.Wait({milliseconds / 1000, milliseconds % 1000 * 1000}, processingEnded);
        }
        uint32_t unused = 0;
        Read32(1, InterruptControlRegister, &unused);
        Read32(2, InterruptBlock, &status);
        Write32(2, InterruptAcknowledge, AcknowledgeProcessingEnd);
    }
    m_alma->ReleaseLevel(ProcessingLevel);
    // The acknowledge above clears the end: an end that the status word shows
    // is answered as one however the wait itself ended (the bridge failing
    // it, a signal, the timer running out as the end came), or it would be
    // lost to this wait and to the next.
    if ((status & ProcessingEndCause) == 0) {
        status |= DDrIOCtl::WaitTimeOutBit;
    }
    control.Out(0, status);
    return Success;
}
