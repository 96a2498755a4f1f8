#include "GftSimulation.h"

#include "GftSimulatedDevice.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

namespace {

struct Failure
{
    int32_t code = GFT_SUCCESS;
    int32_t passingCalls = 0;
};

// A device list handed out: the records and the host-name texts they
// point into, alive until the list is given back.
struct HandedList
{
    std::vector<GftDeviceRecord> records;
    std::vector<std::unique_ptr<std::string>> hostNames;
};

struct Registry
{
    std::mutex lock;
    bool scripted = false;
    std::vector<std::unique_ptr<GftSimulatedDevice>> devices;
    int32_t version = 2;
    int32_t revision = 0;
    std::map<std::pair<uint32_t, std::string>, Failure> failures;
    std::map<GftHandle, GftSimulatedDevice*> handles;
    GftHandle nextHandle = 1;
    std::map<const GftDeviceRecord*, std::unique_ptr<HandedList>> lists;
};

struct CallHook
{
    std::mutex lock;
    std::condition_variable done;
    std::function<void(const char*)> hook;
    // The calls running a hook now: a replaced hook may still be running in
    // another thread, with the frame of the test that set it gone.
    int32_t running = 0;
};

// The hooks this thread runs now (a hook may call the library itself).
thread_local int32_t hooksOfThisThread = 0;

// The registry and the hook serve their callers to the process's very end:
// a host's threads (the in-process server's machines live on to the
// program's end) may still call in while the process's static objects are
// destroyed, so both are made once and never destroyed.
CallHook& TheCallHook()
{
    static CallHook* const hook = new CallHook;
    return *hook;
}

Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

void EndHook(CallHook& held)
{
    --hooksOfThisThread;
    const std::lock_guard guard(held.lock);
    --held.running;
    held.done.notify_all();
}

std::vector<GftSimulation::DeviceSpec> DevicesOfEnvironment()
{
    std::vector<GftSimulation::DeviceSpec> specs;
    const char* text = std::getenv(GftSimulation::DevicesVariable);
    if (text == nullptr) {
        return specs;
    }
    std::istringstream stream(text);
    std::string item;
    uint8_t logicalDevice = 0;
    while (std::getline(stream, item, ',')) {
        char* end = nullptr;
        const unsigned long serial = std::strtoul(item.c_str(), &end, 10);
        if (item.empty() || end == item.c_str() || *end != '\0' || serial == 0 ||
            serial >= GFT_SERIAL_SKIPPED) {
            continue;
        }
        GftSimulation::DeviceSpec spec;
        spec.serialNumber = static_cast<uint32_t>(serial);
        spec.logicalDevice = logicalDevice++;
        specs.push_back(spec);
    }
    return specs;
}

void MakeDevices(Registry& registry, const std::vector<GftSimulation::DeviceSpec>& specs)
{
    registry.devices.clear();
    for (const GftSimulation::DeviceSpec& spec : specs) {
        registry.devices.push_back(std::make_unique<GftSimulatedDevice>(
            spec.serialNumber, spec.boardType, spec.bus, spec.logicalDevice, spec.hostName));
    }
}

// Under the lock.
void EnsureDevices(Registry& registry)
{
    if (!registry.scripted) {
        registry.scripted = true;
        MakeDevices(registry, DevicesOfEnvironment());
    }
}

GftSimulatedDevice* FindDevice(Registry& registry, uint32_t serialNumber)
{
    EnsureDevices(registry);
    for (const auto& device : registry.devices) {
        if (device->SerialNumber() == serialNumber) {
            return device.get();
        }
    }
    return nullptr;
}

// Under the lock: the scripted code of a call, GFT_SUCCESS when none.
int32_t ScriptedCode(Registry& registry, uint32_t serialNumber, const std::string& function)
{
    const auto found = registry.failures.find({serialNumber, function});
    if (found == registry.failures.end()) {
        return GFT_SUCCESS;
    }
    if (found->second.passingCalls > 0) {
        --found->second.passingCalls;
        return GFT_SUCCESS;
    }
    return found->second.code;
}

} // namespace

void GftSimulation::Reset()
{
    Registry& registry = TheRegistry();
    {
        const std::lock_guard guard(registry.lock);
        registry.scripted = false;
        registry.devices.clear();
        registry.version = 2;
        registry.revision = 0;
        registry.failures.clear();
        registry.handles.clear();
    }
    // Outside the registry's lock: the hook it waits for may call the
    // library, which takes that lock.
    SetCallHook(nullptr);
}

void GftSimulation::SetDevices(const std::vector<DeviceSpec>& devices)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    registry.scripted = true;
    registry.handles.clear();
    MakeDevices(registry, devices);
}

void GftSimulation::SetApiVersion(int32_t version, int32_t revision)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    registry.version = version;
    registry.revision = revision;
}

void GftSimulation::SetFailure(uint32_t serialNumber, const std::string& function, int32_t code,
                               int32_t passingCalls)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    registry.failures[{serialNumber, function}] = Failure{code, passingCalls};
}

void GftSimulation::ClearFailures()
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    registry.failures.clear();
}

void GftSimulation::Trigger(uint32_t serialNumber, bool push)
{
    WithDevice(serialNumber, [push](GftSimulatedDevice& device) { device.Trigger(push); });
}

void GftSimulation::TriggerAtNextStart(uint32_t serialNumber)
{
    WithDevice(serialNumber, [](GftSimulatedDevice& device) { device.HoldTriggerForNextStart(); });
}

bool GftSimulation::WithDevice(uint32_t serialNumber, const std::function<void(GftSimulatedDevice&)>& use)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    GftSimulatedDevice* device = FindDevice(registry, serialNumber);
    if (device == nullptr) {
        return false;
    }
    use(*device);
    return true;
}

int32_t GftSimulation::OpenHandles()
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    return static_cast<int32_t>(registry.handles.size());
}

int32_t GftSimulation::ApiVersion(int32_t* version, int32_t* revision)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    const int32_t code = ScriptedCode(registry, 0, "Gft1208ApiVersion");
    if (code != GFT_SUCCESS) {
        return code;
    }
    if (version == nullptr || revision == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    *version = registry.version;
    *revision = registry.revision;
    return GFT_SUCCESS;
}

int32_t GftSimulation::List(GftDeviceRecord** list, uint32_t* count)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    const int32_t code = ScriptedCode(registry, 0, "Gft1208DeviceList");
    if (code != GFT_SUCCESS) {
        return code;
    }
    if (list == nullptr || count == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    EnsureDevices(registry);
    auto handed = std::make_unique<HandedList>();
    for (const auto& device : registry.devices) {
        GftDeviceRecord record{};
        record.bus = device->Bus();
        record.logicalDevice = device->LogicalDevice();
        record.boardType = device->BoardType();
        record.serialNumber = device->SerialNumber();
        if (!device->HostName().empty()) {
            handed->hostNames.push_back(std::make_unique<std::string>(device->HostName()));
            record.hostName = handed->hostNames.back()->c_str();
        }
        for (size_t index = 0; index < sizeof(record.extra); ++index) {
            record.extra[index] = static_cast<uint8_t>(device->SerialNumber() >> (8 * (index % 4)));
        }
        handed->records.push_back(record);
    }
    *count = static_cast<uint32_t>(handed->records.size());
    *list = handed->records.empty() ? nullptr : handed->records.data();
    if (*list != nullptr) {
        registry.lists[*list] = std::move(handed);
    }
    return GFT_SUCCESS;
}

int32_t GftSimulation::FreeList(GftDeviceRecord* list)
{
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    return registry.lists.erase(list) == 1 ? GFT_SUCCESS : GFT_ERROR_UNKNOWN_LIST;
}

int32_t GftSimulation::Open(const GftDeviceRecord* record, GftHandle* handle)
{
    if (record == nullptr || handle == nullptr) {
        return GFT_ERROR_INVALID_ARGUMENT;
    }
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    const int32_t code = ScriptedCode(registry, record->serialNumber, "Gft1208DeviceOpen");
    if (code != GFT_SUCCESS) {
        return code;
    }
    GftSimulatedDevice* device = FindDevice(registry, record->serialNumber);
    if (device == nullptr) {
        return GFT_ERROR_DEVICE_NOT_FOUND;
    }
    for (const auto& [openHandle, openDevice] : registry.handles) {
        if (openDevice == device) {
            return GFT_ERROR_DEVICE_ALREADY_OPEN;
        }
    }
    *handle = registry.nextHandle++;
    registry.handles[*handle] = device;
    return GFT_SUCCESS;
}

int32_t GftSimulation::Close(GftHandle handle)
{
    return Call(handle, "Gft1208DeviceClose", [handle](GftSimulatedDevice& device) {
        device.Stop();
        TheRegistry().handles.erase(handle);
        return GFT_SUCCESS;
    });
}

void GftSimulation::SetCallHook(std::function<void(const char* function)> hook)
{
    CallHook& held = TheCallHook();
    std::unique_lock guard(held.lock);
    held.hook = std::move(hook);
    // Returns once no other thread runs a replaced hook; a hook that sets
    // another waits for none of its own calls.
    held.done.wait(guard, [&] { return held.running == hooksOfThisThread; });
}

int32_t GftSimulation::Call(GftHandle handle, const char* function,
                            const std::function<int32_t(GftSimulatedDevice&)>& call)
{
    std::function<void(const char*)> hook;
    CallHook& held = TheCallHook();
    {
        const std::lock_guard guard(held.lock);
        hook = held.hook;
        if (hook) {
            ++held.running;
        }
    }
    if (hook) {
        ++hooksOfThisThread;
        // A hook that throws (a test's allocation failure inside a call) has
        // ended too: counted as running, it would hold every later
        // SetCallHook of another thread.
        try {
            hook(function);
        } catch (...) {
            EndHook(held);
            throw;
        }
        EndHook(held);
    }
    Registry& registry = TheRegistry();
    const std::lock_guard guard(registry.lock);
    const auto found = registry.handles.find(handle);
    if (found == registry.handles.end()) {
        return GFT_ERROR_INVALID_HANDLE;
    }
    const int32_t code = ScriptedCode(registry, found->second->SerialNumber(), function);
    if (code != GFT_SUCCESS) {
        return code;
    }
    return call(*found->second);
}

const char* GftSimulation::ErrorText(int32_t code)
{
    static const char* const texts[] = {
        "Invalid handle",
        "Invalid argument",
        "Invalid channel number",
        "Value out of range",
        "Device not responding",
        "Device not found",
        "Device already open",
        "Device not open",
        "Unknown device list",
        "Board type not supported",
        "PCI access failed",
        "Register read failed",
        "Register write failed",
        "Timeout",
        "Device busy",
        "Device not running",
        "Device running",
        "Optical link lost",
        "Synchronisation lost",
        "Power supply fault",
        "Inhibited by the board",
        "Status not available in this mode",
        "Calibration data missing",
        "Firmware version not supported",
        "Out of memory",
        "Driver not loaded",
        "Host not reachable",
        "Operation not supported",
        "Internal error",
    };
    if (code == GFT_SUCCESS) {
        return "Success";
    }
    if (code < GFT_ERROR_FIRST || code > GFT_ERROR_LAST) {
        return "Unknown error";
    }
    return texts[code - GFT_ERROR_FIRST];
}
