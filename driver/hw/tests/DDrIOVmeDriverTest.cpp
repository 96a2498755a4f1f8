#include "DDrIOAlmaDevice.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCctDriver.h"
#include "DDrIOCtl.h"
#include "DDrIOSbsDevice.h"
#include "DDrIOSbsLibrary.h"
#include "DDrIOUniDevice.h"
#include "DDrIOUniLibrary.h"
#include "DDrIOVmeDriverT.h"
#include "DDrVDID.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TestDeviceSink.h"
#include "TestVmeRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace {

using AlmaDriver = DDrIOVmeDriverT<DDrIOAlmaLibrary, DDrIOAlmaDevice>;
using vmemodel::Tsi148Slot;

const DDrVDID Maker{DDrIOCtl::VendorId, DDrVDID::AnyDevice};

// The registers of a slot's Tsi148 that the scan writes, as they hold them.
struct BridgeWord
{
    uint32_t offset;
    uint32_t value;
};

std::vector<BridgeWord> ProgrammedBridge(uint32_t registers, uint32_t deviceWindow, uint32_t data,
                                         uint32_t group)
{
    return {{0x7F3E4, 0x00000000}, {0x7F3EC, 0x00FFFFFF},
            {0x7F3F4, 0x00000000}, {0x7F3F8, 0x00000029},
            {0x7F240, 0x0720001F}, {0x7F004, 0x000001FF},
            {0x7F304, registers},  {0x7F30C, registers + deviceWindow + 0x1FF},
            {0x7F314, 0x00000000}, {0x7F318, 0x80000025},
            {0x7F324, data},       {0x7F32C, data + 0xFFFFF},
            {0x7F334, 0x00000000}, {0x7F338, 0x800707A5},
            {0x7F410, group},      {0x7F414, 0x00000025},
            {0x7F010, 0xCE07F000}, {0x7F014, 0x00000000}};
}

uint32_t Config(pcimodel::PciModule& module, uint32_t offset)
{
    uint32_t value = 0;
    module.ReadConfig(offset, value);
    return value;
}

std::vector<uint32_t> Slots(const TestDeviceSink& sink, const AlmaDriver& driver)
{
    std::vector<uint32_t> slots;
    for (const auto& found : sink.found) {
        EXPECT_EQ(found.busType, DDrIODeviceSink::BusVME);
        slots.push_back(driver.GetCard(static_cast<uint32_t>(found.index)).slot);
    }
    return slots;
}

} // namespace

TEST(DDrIOVmeDriverTest, ScanProgramsEveryBridgeAndModuleOfTheCrate)
{
    TestVmeRig rig({3, 9});
    rig.crate.Insert(12, TestVmeRig::MakeModule(12, 0x10000));
    AlmaDriver driver(rig.port);
    TestDeviceSink sink;
    ASSERT_EQ(driver.FindDevices(1, &Maker, sink).GetCode(), 0);
    EXPECT_EQ(Slots(sink, driver), (std::vector<uint32_t>{3, 9, 12}));

    struct Card
    {
        uint32_t slot;
        uint32_t registers;
        uint32_t deviceWindow;
        uint32_t data;
        uint32_t group;
    };
    const std::vector<Card> cards{{3, 0xCFF00000, 0x8000, 0xCF000000, 0xCFFF0000},
                                  {9, 0xCFF10000, 0x8000, 0xCF100000, 0xCFFF1000},
                                  {12, 0xCFF20000, 0x10000, 0xCF200000, 0xCFFF2000}};
    for (uint32_t i = 0; i < cards.size(); ++i) {
        const Card& card = cards[i];
        Tsi148Slot& slot = *rig.crate.Slot(card.slot);
        for (const BridgeWord& word :
             ProgrammedBridge(card.registers, card.deviceWindow, card.data, card.group)) {
            EXPECT_EQ(slot.Register(word.offset), word.value)
                << "slot " << card.slot << " at " << std::hex << word.offset;
        }
        pcimodel::PciModule& module = slot.Module();
        EXPECT_EQ(Config(module, 0x04), 0x1FFu);
        EXPECT_EQ(module.BaseAddress(0), card.registers + card.deviceWindow);
        EXPECT_EQ(module.BaseAddress(1), card.registers);
        EXPECT_EQ(module.BaseAddress(2), card.registers + card.deviceWindow + 0x100);
        EXPECT_EQ(module.BaseAddress(3), card.data);
        const DDrIOVmeResources& record = driver.GetCard(i);
        EXPECT_EQ(record.windows[0].busAddress, card.registers + card.deviceWindow);
        EXPECT_EQ(record.windows[1].size, card.deviceWindow);
        EXPECT_EQ(record.windows[3].busAddress, card.data);
        EXPECT_EQ(record.windows[3].pointer, nullptr) << "the data window is reached by DMA only";
        EXPECT_EQ(record.name, "\\SBS0\\VME0\\INSTR" + std::to_string(card.slot));
    }
    // The register windows work through the kept mapping.
    rig.crate.Slot(9)->Module().WriteDirect(0x20, 0x99);
    uint32_t word = 0;
    EXPECT_EQ(driver.FindDevice(1)->ReadReg32(2, 0x20, &word), 0);
    EXPECT_EQ(word, 0x99u);
    EXPECT_EQ(rig.node.Mappings(), 1u) << "only the register region stays mapped";
}

TEST(DDrIOVmeDriverTest, SlotsThatAreNotTheMakersModulesAreNotKept)
{
    TestVmeRig rig({2});
    Tsi148Slot::Setup wrongAddress;
    wrongAddress.geographicAddress = 7;
    rig.crate.Insert(4, TestVmeRig::MakeModule(4, 0x8000), wrongAddress);
    Tsi148Slot::Setup otherBridge;
    otherBridge.bridgeIdentity = 0x000010E3;
    rig.crate.Insert(5, TestVmeRig::MakeModule(5, 0x8000), otherBridge);
    auto badBars = TestVmeRig::MakeModule(6, 0x4000);
    rig.crate.Insert(6, badBars);
    pcimodel::PciModule::Setup otherMaker = TestVmeRig::MakeModule(8, 0x8000)->GetSetup();
    otherMaker.vendorId = 0x10B5;
    rig.crate.Insert(8, std::make_shared<pcimodel::PciModule>(otherMaker));
    rig.crate.Insert(21, TestVmeRig::MakeModule(21, 0x10000));
    AlmaDriver driver(rig.port);
    TestDeviceSink sink;
    EXPECT_EQ(driver.FindDevices(1, &Maker, sink).GetCode(), 0)
        << "the scan's own failures are not passed on";
    EXPECT_EQ(Slots(sink, driver), (std::vector<uint32_t>{2, 21}));
    for (const uint32_t refused : {6u, 8u}) {
        EXPECT_EQ(rig.crate.Slot(refused)->Register(0x7F3F8), 0x00000029u) << "window 7 closed again";
        EXPECT_EQ(rig.crate.Slot(refused)->Register(0x7F318), 0u) << "no data window opened";
    }
    EXPECT_EQ(rig.crate.Slot(4)->Register(0x7F3F8), 0u) << "a slot with another address is not touched";
    EXPECT_EQ(driver.GetCard(1).windows[1].busAddress, 0xCFF10000u) << "refused slots take no addresses";
}

TEST(DDrIOVmeDriverTest, CardsBeyondTheRegionsAreRefused)
{
    struct Case
    {
        uint32_t deviceWindow;
        uint32_t modules;
        uint32_t kept;
    };
    for (const Case& test : {Case{0x8000, 16, 15}, Case{0x10000, 9, 7}}) {
        std::vector<uint32_t> slots;
        for (uint32_t slot = 1; slot <= test.modules; ++slot) {
            slots.push_back(slot);
        }
        TestVmeRig rig(slots, test.deviceWindow);
        AlmaDriver driver(rig.port);
        TestDeviceSink sink;
        driver.FindDevices(1, &Maker, sink);
        EXPECT_EQ(sink.found.size(), test.kept) << test.deviceWindow;
        const uint32_t refused = test.kept + 1;
        EXPECT_EQ(rig.crate.Slot(refused)->Module().BaseAddress(3), 0xFFF00000u) << "sized, never placed";
        EXPECT_EQ(rig.crate.Slot(refused)->Register(0x7F3F8), 0x00000029u);
    }
}

TEST(DDrIOVmeDriverTest, ALaterSearchDoesNotScanAgain)
{
    TestVmeRig rig({3});
    AlmaDriver driver(rig.port);
    TestDeviceSink first;
    driver.FindDevices(1, &Maker, first);
    const uint32_t allocations = rig.node.Allocations();
    rig.crate.Insert(4, TestVmeRig::MakeModule(4, 0x8000));
    TestDeviceSink second;
    EXPECT_EQ(driver.FindDevices(1, &Maker, second).GetCode(), 0);
    EXPECT_EQ(second.found.size(), 1u) << "the cards of the first scan";
    EXPECT_EQ(rig.node.Allocations(), allocations);
    EXPECT_NE(driver.FindDevice(0), nullptr);
}

TEST(DDrIOVmeDriverTest, DriversWithoutABridgeFindNothing)
{
    TestVmeRig rig({3});
    rig.node.SetPresent(false);
    AlmaDriver alma(rig.port);
    DDrIOVmeDriverT<DDrIOUniLibrary, DDrIOUniDevice> uni(rig.port);
    DDrIOVmeDriverT<DDrIOSbsLibrary, DDrIOSbsDevice> sbs(rig.port);
    for (DDrIOVmeDriver* driver : std::initializer_list<DDrIOVmeDriver*>{&alma, &uni, &sbs}) {
        TestDeviceSink sink;
        EXPECT_EQ(driver->FindDevices(1, &Maker, sink).GetCode(), 0);
        EXPECT_TRUE(sink.found.empty());
        EXPECT_EQ(driver->NbrDevices(), 0);
    }
    EXPECT_EQ(rig.node.OpenDescriptors(), 0u);
    EXPECT_EQ(alma.GetCardCount(), -1) << "no slot read";
    DDrIOCctDriver cct;
    int32_t found = 5;
    DDrIOVmeDriver::IODevices devices;
    EXPECT_EQ(cct.FindIODevices(1, &Maker, &found, devices).GetCode(), 0);
    EXPECT_EQ(found, 0);
}

namespace {

// The node's calls, with every mapping of the register region refused (the
// scan's only mapping larger than a configuration window and other than a
// CR/CSR window).
class RegionRefusingPort : public TestAlmaPort
{
public:
    using TestAlmaPort::TestAlmaPort;

    void* Mmap(void* address, size_t length, int protection, int flags, int descriptor,
               int64_t offset) override
    {
        if (length > 0x1000 && length != 0x80000) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        return TestAlmaPort::Mmap(address, length, protection, flags, descriptor, offset);
    }
};

} // namespace

// Without the register region no card's registers can be reached: no card
// is kept, and the device channel the mapping would have used is not left
// allocated on the bridge.
TEST(DDrIOVmeDriverTest, ARegisterRegionThatCannotBeMappedKeepsNoCardAndNoChannel)
{
    TestVmeRig rig({3, 9});
    RegionRefusingPort port(rig.node);
    AlmaDriver driver(port);
    TestDeviceSink sink;
    EXPECT_EQ(driver.FindDevices(1, &Maker, sink).GetCode(), 0)
        << "the scan's own failures are not passed on";
    EXPECT_TRUE(sink.found.empty());
    EXPECT_EQ(driver.GetCardCount(), 0);
    EXPECT_EQ(rig.node.Mappings(), 0u);
    EXPECT_EQ(rig.node.Channels(), 0u);
    for (const uint32_t slot : {3u, 9u}) {
        EXPECT_EQ(rig.crate.Slot(slot)->Register(0x7F3F8), 0x00000029u) << "window 7 closed again";
    }
}

namespace {

// The node's calls served with the armed allocation failure held off: what
// the bridge's driver allocates is the kernel's memory, not this process's.
class KernelMemoryPort : public TestAlmaPort
{
public:
    using TestAlmaPort::TestAlmaPort;

    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        const HeldOff held;
        return TestAlmaPort::Ioctl(descriptor, request, argument);
    }
    void* Mmap(void* address, size_t length, int protection, int flags, int descriptor,
               int64_t offset) override
    {
        const HeldOff held;
        return TestAlmaPort::Mmap(address, length, protection, flags, descriptor, offset);
    }
    int Munmap(void* address, size_t length) override
    {
        const HeldOff held;
        return TestAlmaPort::Munmap(address, length);
    }
    uint32_t Load32(const volatile void* address) override
    {
        const HeldOff held;
        return TestAlmaPort::Load32(address);
    }
    void Store32(volatile void* address, uint32_t value) override
    {
        const HeldOff held;
        TestAlmaPort::Store32(address, value);
    }

private:
    class HeldOff
    {
    public:
        HeldOff() { failing_allocations::allocationsUntilFailure = 0; }
        ~HeldOff() { failing_allocations::allocationsUntilFailure = m_armed; }
        HeldOff(const HeldOff&) = delete;
        HeldOff& operator=(const HeldOff&) = delete;

    private:
        const long m_armed = failing_allocations::allocationsUntilFailure;
    };
};

} // namespace

// A scan that runs out of memory, wherever, leaves no slot's configuration
// window open and no window of the bridge mapped, and is no scan: the next
// search scans again and finds every card with its registers reachable.
// Kept as done, it left the driver with the cards it had reached, or none,
// and without the register region, for its whole life.
TEST(DDrIOVmeDriverTest, AScanThatRunsOutOfMemoryScansAgainAtTheNextSearch)
{
    {
        // The layer's own first allocations, made once per process.
        TestVmeRig rig({3});
        AlmaDriver driver(rig.port);
        TestDeviceSink sink;
        driver.FindDevices(1, &Maker, sink);
    }
    for (long number = 1;; ++number) {
        TestVmeRig rig({3, 9});
        KernelMemoryPort port(rig.node);
        AlmaDriver driver(port);
        {
            TestDeviceSink sink;
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                driver.FindDevices(1, &Maker, sink);
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            break;
        }
        for (const uint32_t slot : {3u, 9u}) {
            EXPECT_NE(rig.crate.Slot(slot)->Register(0x7F3F8), 0x80000029u)
                << "window 7 of slot " << slot << " left open, allocation " << number;
        }
        EXPECT_LE(rig.node.Mappings(), 1u) << "allocation " << number;
        TestDeviceSink sink;
        EXPECT_EQ(driver.FindDevices(1, &Maker, sink).GetCode(), 0) << "allocation " << number;
        EXPECT_EQ(Slots(sink, driver), (std::vector<uint32_t>{3, 9})) << "allocation " << number;
        rig.crate.Slot(9)->Module().WriteDirect(0x20, 0x99);
        uint32_t word = 0;
        ASSERT_NE(driver.FindDevice(1), nullptr) << "allocation " << number;
        EXPECT_EQ(driver.FindDevice(1)->ReadReg32(2, 0x20, &word), 0) << "allocation " << number;
        EXPECT_EQ(word, 0x99u) << "allocation " << number;
        EXPECT_EQ(rig.node.Mappings(), 1u) << "only the register region stays mapped, allocation " << number;
        EXPECT_EQ(rig.node.Channels(), 1u) << "allocation " << number;
    }
}

TEST(DDrIOVmeDriverTest, RequestsReachTheModuleAndTheirCodesBecomeStatuses)
{
    TestVmeRig rig({3});
    AlmaDriver driver(rig.port);
    TestDeviceSink sink;
    driver.FindDevices(1, &Maker, sink);
    std::vector<uint32_t> in{0x40, 2, 0xA, 0xB};
    uint32_t returned = 0;
    EXPECT_EQ(driver.DeviceControl(0, IOCTL_WRITE_BLK, in.data(), 16, nullptr, 0, &returned).GetCode(), 0);
    uint32_t value = 0;
    rig.modules[0]->ReadDirect(0x44, value);
    EXPECT_EQ(value, 0xBu);
    in = {0x8000, 1};
    uint32_t out = 0;
    EXPECT_EQ(driver.DeviceControl(0, IOCTL_READ, in.data(), 8, &out, 4, &returned).GetCode(),
              MORVANE_ERROR_INVALID_WINDOWS_PARAM);
    EXPECT_EQ(driver.DeviceControl(0, IOCTL_RESTORE_BARS, nullptr, 0, nullptr, 0, &returned).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(driver.DeviceControl(1, IOCTL_GET_VERSION, nullptr, 0, &out, 4, &returned).GetCode(),
              MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
    EXPECT_EQ(driver.FindDevice(0)->ReadReg32(3, 0x100, &value), MORVANE_ERROR_IO_VME_ACCESS);
    EXPECT_EQ(driver.FindDevice(0)->WriteReg32(1, 0x100, 1), MORVANE_ERROR_IO_VME_ACCESS);
}
