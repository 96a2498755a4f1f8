#include "DDrDeviceSim.h"
#include "UTlKeptTable.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrIOCtl.h"
#include "DDrIOSpy.h"
#include "DDrIOWire.h"
#include "DDrInstrId.h"
#include "DDrLogFile.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr int32_t SerialBase = 10000;
constexpr int32_t SerialsPerClass = 200;
constexpr int16_t SimulatedCpldNumber = 44;
constexpr uint32_t SimControlWindowBase = 0x80000;
constexpr uint32_t SimControlWindowStep = 1024;
constexpr uint32_t SimControlWindowSize = 256;
constexpr uint32_t SimVersion = 0xFFFF;
constexpr std::array<uint32_t, DDrDeviceSim::CrateSlots> CrateBus{4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
                                                                  5, 5, 5, 6, 6, 6, 6, 6, 6, 6};
constexpr std::array<uint32_t, DDrDeviceSim::CrateSlots> CrateSlot{15, 14, 13, 9, 11, 10, 4,  15, 14, 13,
                                                                   9,  11, 10, 4, 15, 14, 13, 12, 11, 10};
constexpr uint32_t ContiguousSlotBase = 0x80000000;
constexpr uint32_t OddInstance = 48678200;
constexpr uint32_t EvenInstance = 75678200;
constexpr int32_t OwnSimBoardFamilies[] = {0, 1, 4, 8, 9, 10};

// The caller's output array of the request in progress on this thread.
thread_local const void* t_callerArray = nullptr;

// The device's own copy of a caller's array of words, in host order: a
// fresh block for every request, whose place says nothing of the caller's
// array (a freed block's place is taken again or not as the allocator
// chooses). Only a missing array is zeroed, the others are overwritten
// whole; no words, no block.
std::unique_ptr<uint32_t[]> CopyOfWords(const void* words, uint32_t count)
{
    if (count == 0) {
        return nullptr;
    }
    if (words == nullptr) {
        return std::make_unique<uint32_t[]>(count);
    }
    std::unique_ptr<uint32_t[]> copy = std::make_unique_for_overwrite<uint32_t[]>(count);
    std::memcpy(copy.get(), words, 4 * static_cast<size_t>(count));
    DDrIOWire::FromWire(copy.get(), count);
    return copy;
}

std::map<int32_t, DDrDeviceSim::Maker>& SimBoards()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static std::map<int32_t, DDrDeviceSim::Maker>& table =
        UTlKeptTable::Make<std::map<int32_t, DDrDeviceSim::Maker>>();
    return table;
}

} // namespace

DDrDeviceSim::DDrDeviceSim(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                           const UTlIniFile& iniFile)
    : DDrDevice(logFile, BusSimulated), m_crateSimulation(options.IsYF383Crate()), m_model(model),
      m_options(options), m_iniFile(&iniFile)
{
    m_instance = TakeFreeNumber(InUse().instances[static_cast<size_t>(InterfaceClass())]);
    try {
        if (m_crateSimulation) {
            m_cratePosition = TakeFreeNumber(InUse().cratePositions);
        }
        const int32_t serial = InterfaceClass() * SerialsPerClass + m_instance + SerialBase;
        m_simDescriptor = DDrDescManager::new_DDrDesc(
            "CH000", serial, model.isCpldNbrInEeprom() ? SimulatedCpldNumber : int16_t{-1}, model, nullptr,
            nullptr);
        m_memory.assign(model.windowSize / 4, 0);
        FillResources(m_instance);
    } catch (...) {
        // A device that was never made holds no number.
        ReleaseNumbers();
        throw;
    }
}

DDrDeviceSim::~DDrDeviceSim()
{
    ReleaseNumbers();
}

void DDrDeviceSim::ReleaseNumbers()
{
    NumbersInUse& numbers = InUse();
    const std::lock_guard lock(numbers.guard);
    numbers.instances[static_cast<size_t>(InterfaceClass())].erase(m_instance);
    if (m_crateSimulation) {
        numbers.cratePositions.erase(m_cratePosition);
    }
}

DDrDeviceSim::NumbersInUse& DDrDeviceSim::InUse()
{
    // Never destroyed by exit (an unload deletes it): an open or a close
    // while the program ends takes or gives back its numbers in another
    // thread after exit has run the destructors of statics.
    static NumbersInUse& numbers = UTlKeptTable::Make<NumbersInUse>();
    return numbers;
}

int32_t DDrDeviceSim::TakeFreeNumber(std::set<int32_t>& inUse)
{
    const std::lock_guard lock(InUse().guard);
    int32_t number = 0;
    while (inUse.contains(number)) {
        ++number;
    }
    inUse.insert(number);
    return number;
}

int32_t DDrDeviceSim::InterfaceClass() const
{
    return static_cast<int32_t>(m_model.iface) & (InterfaceClasses - 1);
}

void DDrDeviceSim::FillResources(int32_t instance)
{
    const auto c = static_cast<uint32_t>(instance);
    m_simResources.controlPhysical = 0;
    m_simResources.controlAddress = c * SimControlWindowStep + SimControlWindowBase;
    m_simResources.controlSize = SimControlWindowSize;
    m_simResources.directPhysical = 0;
    // The protocol's block carries 32-bit addresses: the simulated window is
    // known by its low half only, which nothing dereferences.
    m_simResources.directAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_memory.data()));
    m_simResources.directSize = m_model.windowSize;
    if (m_crateSimulation) {
        const auto k = static_cast<uint32_t>(m_cratePosition);
        const uint32_t position = k % CrateSlots;
        const uint32_t crate = k / CrateSlots;
        m_simResources.bus = 3 * crate + CrateBus[position];
        m_simResources.slot = CrateSlot[position];
    } else if (m_options.IsZkbusSim() && !m_options.IsNotContiguous()) {
        m_simResources.bus = 0;
        m_simResources.slot = ContiguousSlotBase + c % 256;
    } else {
        m_simResources.bus = c / 8;
        m_simResources.slot = 2 * (c % 8);
    }
    char location[DDrIOResources::LocationUsed + 1];
    std::snprintf(location, sizeof location, "PCI\\VEN_%04X&DEV_0000\\%u", DDrIOCtl::VendorId,
                  (c % 2) != 0 ? OddInstance : EvenInstance);
    m_simResources.location = location;
}

void DDrDeviceSim::InitInstrCount()
{
    NumbersInUse& numbers = InUse();
    const std::lock_guard lock(numbers.guard);
    for (std::set<int32_t>& inUse : numbers.instances) {
        inUse.clear();
    }
    numbers.cratePositions.clear();
}

DDrDeviceSim::Maker DDrDeviceSim::RegisterSimBoard(int32_t familyCode, Maker maker)
{
    auto& table = SimBoards();
    const auto entry = table.find(familyCode);
    const Maker previous = entry != table.end() ? entry->second : nullptr;
    if (maker == nullptr) {
        table.erase(familyCode);
    } else {
        table[familyCode] = maker;
    }
    return previous;
}

std::unique_ptr<DDrDeviceSim> DDrDeviceSim::NewSimBoard(DDrLogFile& logFile, const DDrModel& model,
                                                        const DDrSimOptions& options,
                                                        const UTlIniFile& iniFile)
{
    const bool own = std::find(std::begin(OwnSimBoardFamilies), std::end(OwnSimBoardFamilies),
                               model.descKind) != std::end(OwnSimBoardFamilies);
    const auto& table = SimBoards();
    const auto entry = table.find(own ? model.descKind : OtherFamilies);
    if (entry == table.end()) {
        return nullptr;
    }
    return entry->second(logFile, model, options, iniFile);
}

DDrStatus DDrDeviceSim::Open()
{
    if (m_open) {
        return DDrStatus();
    }
    DDrStatus options;
    if (GetInitState() < 3 && m_simDescriptor != nullptr) {
        options = m_simDescriptor->AddOptions(m_model, m_options);
        if (options.GetSeverity() > 2) {
            return options;
        }
    }
    m_open = true;
    const auto resources = static_cast<uint32_t>(ReadResourcesAndEEPROM(false, false));
    const auto code = static_cast<uint32_t>(options.GetCode());
    return DDrStatus(static_cast<int32_t>(resources > code ? resources : code));
}

DDrStatus DDrDeviceSim::Close()
{
    m_open = false;
    return DDrStatus();
}

std::string DDrDeviceSim::GetBusString() const
{
    return "BusSimulated";
}

std::string DDrDeviceSim::GetConfigString()
{
    return GetBusString() + " has no 'config string' implemented.";
}

DDrInstrId DDrDeviceSim::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 0x70000000, 0);
}

DDrStatus DDrDeviceSim::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                        uint32_t outLength, uint32_t* returned)
{
    if (!m_open) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    if (GetBusType() != BusSimulated) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const uint32_t request = DDrIOCtl::WithDeviceIndex(code, static_cast<uint32_t>(GetDeviceNb()));
    const uint32_t inWords = inLength / 4;
    const uint32_t outWords = outLength / 4;
    // A caller's request of whole words in host order that the answer does
    // not overwrite the board reads where it lies.
    const auto inAddress = reinterpret_cast<uintptr_t>(in);
    const auto outAddress = reinterpret_cast<uintptr_t>(out);
    const bool inputInPlace = std::endian::native == std::endian::little && in != nullptr && inWords != 0 &&
                              inAddress % alignof(uint32_t) == 0 &&
                              (out == nullptr || inAddress + 4 * uint64_t{inWords} <= outAddress ||
                               outAddress + 4 * uint64_t{outWords} <= inAddress);
    std::unique_ptr<uint32_t[]> inputCopy;
    const uint32_t* input = static_cast<const uint32_t*>(in);
    if (!inputInPlace) {
        inputCopy = CopyOfWords(in, inWords);
        input = inputCopy.get();
    }
    // Words the board does not answer keep what the caller had there (none
    // without a caller's array). A caller's array of whole words the board
    // answers in place: a read then costs no copy of its samples.
    const bool inPlace = out != nullptr && outWords != 0 && outAddress % alignof(uint32_t) == 0;
    std::unique_ptr<uint32_t[]> copy;
    uint32_t* output = static_cast<uint32_t*>(out);
    if (inPlace) {
        DDrIOWire::FromWire(output, outWords);
    } else {
        copy = CopyOfWords(out, outWords);
        output = copy.get();
    }
    uint32_t answered = 0;
    const void* const outerArray = t_callerArray;
    t_callerArray = out;
    const uint32_t winCode = SimulateControl(request, input, inLength, output, outLength, &answered);
    t_callerArray = outerArray;
    answered = std::min(answered, 4 * outWords);
    DDrIOWire::ToWire(output, outWords);
    if (!inPlace && out != nullptr && outWords != 0) {
        std::memcpy(out, output, 4 * static_cast<size_t>(outWords));
    }
    if (GetLogFile().IsIOCtrlLogEnabled()) {
        DDrIOSpy(static_cast<int32_t>(request), reinterpret_cast<const int32_t*>(input), inLength,
                 reinterpret_cast<const int32_t*>(output), answered);
    }
    if (returned != nullptr) {
        *returned = answered;
    }
    return winCode == WinSuccess ? DDrStatus() : DDrStatus(UTlFunc::WinToMorvaneError(winCode));
}

const void* DDrDeviceSim::GetCallerArray()
{
    return t_callerArray;
}

uint32_t DDrDeviceSim::SimulateControl(uint32_t code, const uint32_t* in, uint32_t inLength, uint32_t* out,
                                       uint32_t outLength, uint32_t* returned)
{
    // The requests of every readout go straight to the board.
    const uint32_t request = DDrIOCtl::RequestOf(code);
    switch (request) {
    case IOCTL_READ:
    case IOCTL_READ_FIXED:
    case IOCTL_READ_DMA:
        return ReadData(in, inLength, out, outLength, returned);
    case IOCTL_READ_WRITE:
        return ReadWriteRegs(in, inLength, out, outLength, returned);
    default:
        return SimulateOtherControl(request, in, inLength, out, outLength, returned);
    }
}

uint32_t DDrDeviceSim::SimulateOtherControl(uint32_t request, const uint32_t* in, uint32_t inLength,
                                            uint32_t* out, uint32_t outLength, uint32_t* returned)
{
    switch (request) {
    case IOCTL_GET_VERSION:
        if (outLength < 4) {
            return WinInvalidParameter;
        }
        out[0] = SimVersion;
        return WinSuccess;
    case IOCTL_ACQEND_WAITFOR:
    case IOCTL_PROCESS_WAITFOR:
        if (inLength < 4 || outLength < 4) {
            return WinInvalidParameter;
        }
        out[0] = request == IOCTL_ACQEND_WAITFOR ? WaitForAcqEnd(in[0]) : WaitForProcEnd(in[0]);
        *returned = 4;
        return WinSuccess;
    case IOCTL_INIT:
    case IOCTL_RESTORE_BARS:
    case IOCTL_INTRPT_STATUS:
        return WinSuccess;
    case IOCTL_READ_EEPROM: {
        if (outLength < 4 * EepromWords || m_simDescriptor == nullptr) {
            return WinInvalidParameter;
        }
        std::array<int32_t, EepromWords> image{};
        m_simDescriptor->CodeIntoRaw(image.data());
        std::copy(image.begin(), image.end(), out);
        *returned = 4 * EepromWords;
        return WinSuccess;
    }
    case IOCTL_GET_RESOURCES:
    case IOCTL_GET_RESOURCES_64: {
        if (outLength < DDrIOResources::Bytes) {
            return WinInvalidParameter;
        }
        // The block goes back in the protocol's order; the caller turns the
        // words back, so they are handed over as host words here.
        uint8_t block[DDrIOResources::Bytes] = {};
        m_simResources.Encode(block);
        for (uint32_t word = 0; word < DDrIOResources::Bytes / 4; ++word) {
            out[word] = DDrIOWire::Load32(block + 4 * word);
        }
        *returned = DDrIOResources::Bytes;
        return WinSuccess;
    }
    default:
        return WinNotSupported;
    }
}
