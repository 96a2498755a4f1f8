#include "RequestServer.h"

#include "BusyWaitClock.h"
#include "PciModule.h"
#include "Requests.h"
#include "Wire.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kmod {

namespace {

using pcimodel::PciModule;

constexpr int Success = 0;

int Result(PciModule::Access access)
{
    return access == PciModule::Access::Done ? Success : EINVAL;
}

// Word blocks move between the module and the caller's buffer without a
// second copy when the host's order is the wire's and the buffer is aligned.
bool IsWordBuffer(const void* bytes)
{
    return std::endian::native == std::endian::little && reinterpret_cast<uintptr_t>(bytes) % 4 == 0;
}

} // namespace

RequestServer::RequestServer(PciModule& module, uint32_t index) : m_module(module), m_index(index) {}

bool RequestServer::IsWait(uint32_t request)
{
    return request == requests::AcqEndWaitFor || request == requests::ProcessWaitFor;
}

int RequestServer::Serve(uint32_t request, Block& block)
{
    switch (request) {
    case requests::GetResources:
        return GetResources(block);
    case requests::ReadEeprom:
        return ReadEeprom(block);
    case requests::Init:
        return Init(block);
    case requests::AcqEndWaitFor:
    case requests::ProcessWaitFor:
        return Wait(request, block);
    case requests::RestoreBars:
        return RestoreBars(block);
    case requests::InterruptStatus:
        return InterruptStatus(block);
    case requests::ReadAdvancing:
    case requests::ReadFixed:
        return Read(request, block);
    case requests::ReadDma:
        return ReadDma(block);
    case requests::ReadWrite:
        return ReadWrite(block, UINT32_MAX);
    case requests::WriteAdvancing:
    case requests::WriteFixed:
        return WriteBlock(request, block);
    case requests::WriteDma:
        return WriteDma(block);
    case requests::Nop:
        return Success;
    default:
        return EPERM;
    }
}

int RequestServer::ServeListUpTo(Block& block, uint32_t operations)
{
    return ReadWrite(block, operations);
}

int RequestServer::GetResources(Block& block) const
{
    if (block.outLength < ResourceBlockBytes) {
        return E2BIG;
    }
    const PciModule::Setup& setup = m_module.GetSetup();
    const uint32_t fields[8] = {0xE0000000 + m_index * 0x100000,
                                0xF0000000 + m_index * 0x100000,
                                PciModule::ControlWindowSize,
                                0xD0000000 + m_index * 0x100000,
                                0xC0000000 + m_index * 0x100000,
                                setup.directWindowSize,
                                setup.busNumber,
                                setup.slotNumber};
    std::memset(block.out, 0, ResourceBlockBytes);
    for (int i = 0; i < 8; ++i) {
        wire::Store32(block.out + 4 * i, fields[i]);
    }
    std::snprintf(reinterpret_cast<char*>(block.out + 52), 52, "morvn%u: pci 0000:%02x:%02x.0", m_index,
                  setup.busNumber & 0xFF, setup.slotNumber & 0xFF);
    block.returned = ResourceBlockBytes;
    return Success;
}

int RequestServer::ReadEeprom(Block& block)
{
    if (block.inLength < 8) {
        return EINVAL;
    }
    const uint32_t first = wire::Load32(block.in);
    const uint32_t count = wire::Load32(block.in + 4);
    if (first > EepromValues || count > EepromValues - first) {
        return EINVAL;
    }
    if (block.outLength / 4 < count) {
        return E2BIG;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = first + i;
        const uint32_t word = static_cast<uint32_t>(m_module.Eeprom().Word(2 * value)) << 16 |
                              m_module.Eeprom().Word(2 * value + 1);
        wire::Store32(block.out + 4 * i, word);
    }
    block.returned = 4 * count;
    return Success;
}

int RequestServer::Init(Block& block)
{
    if (block.inLength < 4) {
        return EINVAL;
    }
    return Result(m_module.ArmInterrupts(wire::Load32(block.in)));
}

int RequestServer::Wait(uint32_t request, Block& block)
{
    if (block.inLength < 4) {
        return EINVAL;
    }
    if (block.outLength < 4) {
        return E2BIG;
    }
    const auto milliseconds = static_cast<int32_t>(wire::Load32(block.in));
    const std::chrono::milliseconds timeout(milliseconds < 0 ? 0 : milliseconds);
    const uint32_t result = request == requests::AcqEndWaitFor ? m_module.WaitForAcquisitionEnd(timeout)
                                                               : m_module.WaitForProcessingEnd(timeout);
    wire::Store32(block.out, result);
    block.returned = 4;
    return Success;
}

int RequestServer::RestoreBars(Block& block)
{
    if (block.inLength < 4) {
        return EINVAL;
    }
    const uint32_t state = wire::Load32(block.in);
    return state == 0 || state == 0xFFFFFFFF ? Success : EINVAL;
}

int RequestServer::InterruptStatus(Block& block)
{
    if (block.outLength < 4) {
        return E2BIG;
    }
    wire::Store32(block.out, m_module.InterruptStatus());
    block.returned = 4;
    return Success;
}

int RequestServer::Read(uint32_t request, Block& block)
{
    if (block.inLength < 8) {
        return EINVAL;
    }
    const uint32_t address = wire::Load32(block.in);
    const uint32_t count = wire::Load32(block.in + 4);
    if (block.outLength / 4 < count) {
        return E2BIG;
    }
    const bool advancing = request == requests::ReadAdvancing;
    auto read = [&](uint32_t* words) {
        return advancing ? m_module.ReadAdvancing(address, words, count)
                         : m_module.ReadFixed(address, words, count);
    };
    int error = Success;
    if (IsWordBuffer(block.out)) {
        error = Result(read(reinterpret_cast<uint32_t*>(block.out)));
    } else {
        std::vector<uint32_t> words(count);
        error = Result(read(words.data()));
        for (uint32_t i = 0; i < count && error == Success; ++i) {
            wire::Store32(block.out + 4 * i, words[i]);
        }
    }
    if (error == Success) {
        block.returned = 4 * count;
    }
    return error;
}

int RequestServer::ReadDma(Block& block)
{
    if (block.inLength >= 8 && wire::Load32(block.in + 4) > MaxDmaBytes / 4) {
        return EINVAL;
    }
    return Read(requests::ReadFixed, block);
}

int RequestServer::ReadWrite(Block& block, uint32_t operations)
{
    if (block.inLength < 8) {
        return EINVAL;
    }
    const uint32_t count = wire::Load32(block.in);
    const uint32_t results = wire::Load32(block.in + 4);
    if (count > MaxListOperations || block.inLength < 8 + 8 * count) {
        return EINVAL;
    }
    if (block.outLength / 4 < results) {
        return E2BIG;
    }
    // The list is taken in whole before it runs, as the kernel copies a
    // request's input: the results may land in the caller's block over
    // operations not yet run, and what was checked is what runs.
    std::vector<uint32_t> list(2 * count);
    for (uint32_t i = 0; i < 2 * count; ++i) {
        list[i] = wire::Load32(block.in + 8 + 4 * i);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = list[2 * i] >> 28;
        if (kind == 0x6 || kind == 0x7 || kind > requests::ReadConfig) {
            return EINVAL;
        }
    }
    uint32_t stored = 0;
    int error = Success;
    for (uint32_t i = 0; i < count && i < operations && error == Success; ++i) {
        error = Operation(list[2 * i], list[2 * i + 1], block, stored, results);
    }
    block.returned = 4 * stored;
    return error;
}

int RequestServer::Operation(uint32_t operation, uint32_t value, Block& block, uint32_t& stored,
                             uint32_t results)
{
    const uint32_t address = operation & 0x0FFFFFFF;
    uint32_t word = 0;
    switch (operation >> 28) {
    case requests::WriteDev: {
        const int error = Result(m_module.WriteDirect(address, value));
        if (error == Success && IsPciBridge()) {
            m_module.WriteControl(requests::BridgeEchoRegister, value);
        }
        return error;
    }
    case requests::ReadDevInc:
    case requests::ReadDevFixed: {
        const bool advancing = operation >> 28 == requests::ReadDevInc;
        int error = Success;
        for (uint32_t i = 0; i < value && error == Success; ++i) {
            error = Result(m_module.ReadDirect(advancing ? address + 4 * i : address, word));
            if (error == Success) {
                error = StoreResult(word, block, stored, results);
            }
        }
        return error;
    }
    case requests::WriteIface:
        return Result(m_module.WriteControl(address, value));
    case requests::ReadIface: {
        const int error = Result(m_module.ReadControl(address, word));
        return error == Success ? StoreResult(word, block, stored, results) : error;
    }
    case requests::Wait1us:
        BusyWaitClock::Stall(value);
        return Success;
    case requests::WriteConfig:
        return Result(m_module.WriteConfig(address, value));
    default: {
        const int error = Result(m_module.ReadConfig(address, word));
        return error == Success ? StoreResult(word, block, stored, results) : error;
    }
    }
}

int RequestServer::StoreResult(uint32_t value, Block& block, uint32_t& stored, uint32_t results)
{
    if (stored >= results) {
        return E2BIG;
    }
    wire::Store32(block.out + 4 * stored, value);
    ++stored;
    return Success;
}

int RequestServer::WriteBlock(uint32_t request, Block& block)
{
    if (block.inLength < 8) {
        return EINVAL;
    }
    const uint32_t address = wire::Load32(block.in);
    const uint32_t count = wire::Load32(block.in + 4);
    if ((block.inLength - 8) / 4 < count) {
        return EINVAL;
    }
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = wire::Load32(block.in + 8 + 4 * i);
    }
    return Result(request == requests::WriteAdvancing ? m_module.WriteAdvancing(address, words.data(), count)
                                                      : m_module.WriteFixed(address, words.data(), count));
}

int RequestServer::WriteDma(Block& block)
{
    if (block.inLength < 8) {
        return EINVAL;
    }
    const uint32_t address = wire::Load32(block.in);
    const uint32_t count = wire::Load32(block.in + 4);
    if (count > MaxDmaBytes / 4 || block.outLength / 4 < count) {
        return EINVAL;
    }
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = wire::Load32(block.out + 4 * i);
    }
    return Result(m_module.WriteFixed(address, words.data(), count));
}

bool RequestServer::IsPciBridge() const
{
    const PciModule::Setup& setup = m_module.GetSetup();
    const uint16_t device = setup.deviceId;
    return setup.bus == PciModule::Bus::Pci &&
           (device == 0x0000 || device == 0x0001 || device == 0x9054 || device == 0x9080);
}

} // namespace kmod
