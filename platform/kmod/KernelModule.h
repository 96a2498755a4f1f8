#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace pcimodel {
class PciModule;
}

namespace kmod {

// An in-process stand-in for the Linux kernel module of the digitizer
// modules. It offers the module's side of the system calls (open, close,
// stat, ioctl, mmap) on its device nodes and serves the kernel request
// protocol on the modelled modules given to it; failures are reported as a
// system call reports them: -1 and errno.
//
// Node layouts: with SingleNode one node "/dev/morvnPCI" serves every module,
// the module's index riding in bits 16-27 of the request code, and the
// version's major number is 1; with PerDeviceNodes "/dev/morvnPCI" only
// enumerates and module i has its own node "/dev/morvn<i>".
//
// The argument of ioctl is the 32-byte request block: the input block's
// address (64 bits), its length (32), the output block's address (64), its
// length (32) and the address of the 32-bit word that receives the bytes
// returned (64), each little-endian.
class KernelModule
{
public:
    enum class Layout
    {
        SingleNode,
        PerDeviceNodes
    };

    static constexpr const char* ControlNode = "/dev/morvnPCI";
    static constexpr uint32_t MaxDevices = 256;
    static constexpr uint32_t SingleNodeVersion = 0x0100;
    static constexpr uint32_t PerDeviceNodesVersion = 0x0200;
    static constexpr uint32_t AnyRequest = 0;
    static constexpr uint32_t BeforeFirstOperation = UINT32_MAX;

    // A failure that strikes matching requests: after `skip` of them pass,
    // the next `times` fail with `error`. For a list request, `operations`
    // tells how many of its operations run (storing their results) first.
    struct Fault
    {
        uint32_t request = AnyRequest;
        int error = EIO;
        uint32_t skip = 0;
        uint32_t times = 1;
        uint32_t operations = BeforeFirstOperation;
    };

    struct Request
    {
        int descriptor;
        uint32_t code;
        uint32_t inLength;
        uint32_t outLength;
    };

    explicit KernelModule(Layout layout);
    ~KernelModule();
    KernelModule(const KernelModule&) = delete;
    KernelModule& operator=(const KernelModule&) = delete;

    // Returns the module's index.
    uint32_t AddModule(std::shared_ptr<pcimodel::PciModule> module);
    // Makes the enumeration declare this many modules whatever it holds.
    void DeclareModules(uint32_t count);
    void RemoveNode(uint32_t index);
    void InjectFault(const Fault& fault);
    // Error 0 lets the calls on the path succeed again.
    void FailOpen(const std::string& path, int error);
    void FailStat(const std::string& path, int error);
    void FailClose(int error);

    // A program the process starts now (fork and exec): it gets every
    // descriptor opened without O_CLOEXEC, and a device whose descriptor it
    // got stays open, as the system releases a node only at the last close
    // of what was opened, until the programs end (EndPrograms).
    void StartProgram();
    void EndPrograms();

    std::vector<Request> Journal() const;
    void ClearJournal();
    size_t OpenDescriptors() const;

    int Open(const char* path, int flags);
    int Close(int descriptor);
    int Stat(const char* path, struct stat* status);
    int Ioctl(int descriptor, unsigned long code, void* argument);
    // The module maps nothing: its windows are reached through requests.
    void* Mmap(void* address, size_t length, int protection, int flags, int descriptor, int64_t offset);
    int Munmap(void* address, size_t length);

private:
    struct Device;
    struct Node;
    struct Call;

    int Fail(int error) const;
    std::string DeviceNodePath(uint32_t index) const;
    bool NodeExists(const std::string& path, uint32_t* index) const;
    // Answers 0 or the errno of the failure.
    int ServeRequest(int descriptor, const Node& node, unsigned long code, void* argument);
    int Serve(int descriptor, const Node& node, uint32_t code, Call& call);
    void LeaveRequest(const Node& node);
    int ServeControl(uint32_t request, Call& call) const;
    int ServeDevice(Device& device, uint32_t request, Call& call, const std::optional<Fault>& fault);
    std::optional<Fault> StrikingFault(uint32_t request);

    Layout m_layout;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<int, Node> m_nodes;
    int m_nextDescriptor = 3;
    uint32_t m_declared = UINT32_MAX;
    std::vector<Fault> m_faults;
    std::map<std::string, int> m_openFailures;
    std::map<std::string, int> m_statFailures;
    int m_closeFailure = 0;
    std::vector<Request> m_journal;
};

} // namespace kmod
