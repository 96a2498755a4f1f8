#include "KernelModule.h"

#include "PciModule.h"
#include "RequestServer.h"
#include "Requests.h"
#include "Wire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kmod {

namespace {

constexpr uint32_t FindDevicesBlockBytes = 4 + 4 * KernelModule::MaxDevices;

} // namespace

struct KernelModule::Device
{
    Device(std::shared_ptr<pcimodel::PciModule> model, uint32_t index)
        : module(std::move(model)), server(*module, index)
    {}

    std::shared_ptr<pcimodel::PciModule> module;
    RequestServer server;
    std::mutex mutex;
    bool nodeRemoved = false;
    bool open = false;
    // Descriptors of the device that started programs hold.
    uint32_t programHolds = 0;
    // Requests on the device's own node still being served. A descriptor
    // closed under them is gone from the table, but the file stays the
    // device's until they have come back, as the system holds a file
    // reference for each call in progress.
    uint32_t requestsInFlight = 0;
    bool releasedWhenIdle = false;
};

struct KernelModule::Node
{
    bool control;
    uint32_t index;
    bool closedAtExec;
};

struct KernelModule::Call
{
    RequestServer::Block block;
    uint8_t* returned;
};

KernelModule::KernelModule(Layout layout) : m_layout(layout) {}

KernelModule::~KernelModule() = default;

uint32_t KernelModule::AddModule(std::shared_ptr<pcimodel::PciModule> module)
{
    std::lock_guard lock(m_mutex);
    const auto index = static_cast<uint32_t>(m_devices.size());
    m_devices.push_back(std::make_unique<Device>(std::move(module), index));
    return index;
}

void KernelModule::DeclareModules(uint32_t count)
{
    std::lock_guard lock(m_mutex);
    m_declared = count;
}

void KernelModule::RemoveNode(uint32_t index)
{
    std::lock_guard lock(m_mutex);
    if (index < m_devices.size()) {
        m_devices[index]->nodeRemoved = true;
    }
}

void KernelModule::InjectFault(const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(fault);
}

void KernelModule::FailOpen(const std::string& path, int error)
{
    std::lock_guard lock(m_mutex);
    if (error == 0) {
        m_openFailures.erase(path);
    } else {
        m_openFailures[path] = error;
    }
}

void KernelModule::FailStat(const std::string& path, int error)
{
    std::lock_guard lock(m_mutex);
    if (error == 0) {
        m_statFailures.erase(path);
    } else {
        m_statFailures[path] = error;
    }
}

void KernelModule::FailClose(int error)
{
    std::lock_guard lock(m_mutex);
    m_closeFailure = error;
}

std::vector<KernelModule::Request> KernelModule::Journal() const
{
    std::lock_guard lock(m_mutex);
    return m_journal;
}

void KernelModule::ClearJournal()
{
    std::lock_guard lock(m_mutex);
    m_journal.clear();
}

void KernelModule::StartProgram()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [descriptor, node] : m_nodes) {
        if (!node.control && !node.closedAtExec) {
            ++m_devices[node.index]->programHolds;
        }
    }
}

void KernelModule::EndPrograms()
{
    std::lock_guard lock(m_mutex);
    for (const std::unique_ptr<Device>& device : m_devices) {
        device->programHolds = 0;
    }
}

size_t KernelModule::OpenDescriptors() const
{
    std::lock_guard lock(m_mutex);
    return m_nodes.size();
}

int KernelModule::Fail(int error) const
{
    errno = error;
    return -1;
}

std::string KernelModule::DeviceNodePath(uint32_t index) const
{
    return "/dev/morvn" + std::to_string(index);
}

bool KernelModule::NodeExists(const std::string& path, uint32_t* index) const
{
    if (path == ControlNode) {
        return true;
    }
    if (m_layout != Layout::PerDeviceNodes) {
        return false;
    }
    for (uint32_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i]->nodeRemoved && path == DeviceNodePath(i)) {
            if (index != nullptr) {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

int KernelModule::Open(const char* path, int flags)
{
    std::lock_guard lock(m_mutex);
    if (path == nullptr) {
        return Fail(EFAULT);
    }
    if (const auto failure = m_openFailures.find(path); failure != m_openFailures.end()) {
        return Fail(failure->second);
    }
    uint32_t index = 0;
    if (!NodeExists(path, &index)) {
        return Fail(ENOENT);
    }
    const bool control = path == std::string(ControlNode);
    if (!control) {
        if (m_devices[index]->open || m_devices[index]->programHolds != 0) {
            return Fail(EBUSY);
        }
        m_devices[index]->open = true;
    }
    const int descriptor = m_nextDescriptor++;
    m_nodes[descriptor] = Node{control, index, (flags & O_CLOEXEC) != 0};
    return descriptor;
}

int KernelModule::Close(int descriptor)
{
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.find(descriptor);
    if (node == m_nodes.end()) {
        return Fail(EBADF);
    }
    if (!node->second.control) {
        Device& device = *m_devices[node->second.index];
        if (device.requestsInFlight > 0) {
            device.releasedWhenIdle = true;
        } else {
            device.open = false;
        }
    }
    m_nodes.erase(node);
    // As the system's close: the descriptor is gone even when the close fails.
    return m_closeFailure != 0 ? Fail(std::exchange(m_closeFailure, 0)) : 0;
}

int KernelModule::Stat(const char* path, struct stat* status)
{
    std::lock_guard lock(m_mutex);
    if (path == nullptr || status == nullptr) {
        return Fail(EFAULT);
    }
    if (const auto failure = m_statFailures.find(path); failure != m_statFailures.end()) {
        return Fail(failure->second);
    }
    if (!NodeExists(path, nullptr)) {
        return Fail(ENOENT);
    }
    std::memset(status, 0, sizeof *status);
    status->st_mode = S_IFCHR | 0666;
    return 0;
}

void* KernelModule::Mmap(void*, size_t, int, int, int, int64_t)
{
    errno = ENODEV;
    return MAP_FAILED;
}

int KernelModule::Munmap(void*, size_t)
{
    return Fail(EINVAL);
}

int KernelModule::Ioctl(int descriptor, unsigned long code, void* argument)
{
    Node node{};
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_nodes.find(descriptor);
        if (found == m_nodes.end()) {
            return Fail(EBADF);
        }
        node = found->second;
        if (!node.control) {
            ++m_devices[node.index]->requestsInFlight;
        }
    }
    int error = 0;
    try {
        error = ServeRequest(descriptor, node, code, argument);
    } catch (...) {
        LeaveRequest(node);
        throw;
    }
    LeaveRequest(node);
    return error == 0 ? 0 : Fail(error);
}

void KernelModule::LeaveRequest(const Node& node)
{
    if (node.control) {
        return;
    }
    std::lock_guard lock(m_mutex);
    Device& device = *m_devices[node.index];
    if (--device.requestsInFlight == 0 && device.releasedWhenIdle) {
        device.releasedWhenIdle = false;
        device.open = false;
    }
}

int KernelModule::ServeRequest(int descriptor, const Node& node, unsigned long code, void* argument)
{
    if (argument == nullptr) {
        return EFAULT;
    }
    const auto* request = static_cast<const uint8_t*>(argument);
    Call call{};
    call.block.in = reinterpret_cast<const uint8_t*>(wire::Load64(request));
    call.block.inLength = wire::Load32(request + 8);
    call.block.out = reinterpret_cast<uint8_t*>(wire::Load64(request + 12));
    call.block.outLength = wire::Load32(request + 20);
    call.returned = reinterpret_cast<uint8_t*>(wire::Load64(request + 24));
    if ((call.block.in == nullptr && call.block.inLength != 0) ||
        (call.block.out == nullptr && call.block.outLength != 0)) {
        return EFAULT;
    }
    const int error = Serve(descriptor, node, static_cast<uint32_t>(code), call);
    if (call.returned != nullptr) {
        wire::Store32(call.returned, call.block.returned);
    }
    return error;
}

std::optional<KernelModule::Fault> KernelModule::StrikingFault(uint32_t request)
{
    for (auto fault = m_faults.begin(); fault != m_faults.end(); ++fault) {
        if (fault->request != AnyRequest && fault->request != request) {
            continue;
        }
        if (fault->skip > 0) {
            --fault->skip;
            continue;
        }
        const Fault struck = *fault;
        if (--fault->times == 0) {
            m_faults.erase(fault);
        }
        return struck;
    }
    return std::nullopt;
}

int KernelModule::Serve(int descriptor, const Node& node, uint32_t code, Call& call)
{
    const uint32_t request = code & ~requests::IndexMask;
    uint32_t index = node.index;
    std::optional<Fault> fault;
    // The device itself stays put, but the table that holds it moves when a
    // module is added: it is looked up under the lock.
    Device* device = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_journal.push_back(Request{descriptor, code, call.block.inLength, call.block.outLength});
        if (node.control && (request == requests::GetVersion || request == requests::FindDevices)) {
            fault = StrikingFault(request);
            return fault ? fault->error : ServeControl(request, call);
        }
        if (node.control) {
            if (m_layout != Layout::SingleNode) {
                return EPERM;
            }
            index = (code & requests::IndexMask) >> 16;
        }
        if (index >= m_devices.size()) {
            return ENODEV;
        }
        device = m_devices[index].get();
        fault = StrikingFault(request);
        // Only a list runs some of its operations before the fault strikes;
        // any other request it strikes fails whole.
        if (fault && (fault->operations == BeforeFirstOperation || request != requests::ReadWrite)) {
            return fault->error;
        }
    }
    if (request == requests::GetVersion) {
        return ServeControl(request, call);
    }
    return ServeDevice(*device, request, call, fault);
}

int KernelModule::ServeDevice(Device& device, uint32_t request, Call& call, const std::optional<Fault>& fault)
{
    if (RequestServer::IsWait(request)) {
        return device.server.Serve(request, call.block);
    }
    std::lock_guard lock(device.mutex);
    if (fault) {
        device.server.ServeListUpTo(call.block, fault->operations);
        return fault->error;
    }
    return device.server.Serve(request, call.block);
}

int KernelModule::ServeControl(uint32_t request, Call& call) const
{
    RequestServer::Block& block = call.block;
    if (request == requests::GetVersion) {
        if (block.outLength < 4) {
            return E2BIG;
        }
        wire::Store32(block.out, m_layout == Layout::SingleNode ? SingleNodeVersion : PerDeviceNodesVersion);
        block.returned = 4;
        return 0;
    }
    const auto count = m_declared != UINT32_MAX ? m_declared : static_cast<uint32_t>(m_devices.size());
    const uint32_t needed = m_layout == Layout::SingleNode ? 4 : FindDevicesBlockBytes;
    if (block.outLength < needed) {
        return E2BIG;
    }
    std::memset(block.out, 0, needed);
    wire::Store32(block.out, count);
    if (m_layout == Layout::PerDeviceNodes) {
        const uint32_t listed =
            std::min<uint32_t>({count, MaxDevices, static_cast<uint32_t>(m_devices.size())});
        for (uint32_t i = 0; i < listed; ++i) {
            wire::Store32(block.out + 4 + 4 * i, m_devices[i]->module->Identity());
        }
    }
    block.returned = needed;
    return 0;
}

} // namespace kmod
