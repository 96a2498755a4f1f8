#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "DDrBoardList.h"
#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "TestFamilies.h"

namespace {

// Opens and closes made inside a hold of the device layer, as a client's
// callback on a log line makes them. They take the manager's lock under the
// hold, the reverse of a close-all, which deletes the layer under that lock
// and waits for the holds in flight: the thread checker's lock-order check
// joins the two orders of different tests. These tests judge what an open
// or close leaves behind, and run in the executable it does not check.
class ManagerHold : public ::testing::Test
{
protected:
    TestFamilies m_families;

    static DDrStatus Open(const char* resource, const char* options, uint32_t* handle)
    {
        return DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, resource, 0, options, handle);
    }
};

// A client's callback on a log line holds the device layer while it opens or
// closes a simulated module. Such an open or close that runs out of memory, at
// any allocation, leaves no device of the module listed behind its board: the
// device would stay for good, counted among the modules.
TEST_F(ManagerHold, AnOpenOrCloseInsideAHoldOfTheDeviceLayerThatRunsOutOfMemoryLeavesNoDevice)
{
    constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
    struct Case
    {
        const char* name;
        bool openedBefore;
        std::function<void(uint32_t&)> call;
    };
    const Case cases[] = {
        {"open", false, [](uint32_t& handle) { Open("PCI::KX823", Options, &handle); }},
        {"close", true, [](uint32_t& handle) { DDrMgr()->Close(static_cast<int32_t>(handle)); }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; ++number) {
            const uint32_t devicesBefore = DDrIOInterface::Get()->GetNbrOfDevices();
            uint32_t handle = 0;
            if (c.openedBefore) {
                ASSERT_EQ(0, Open("PCI::KX823", Options, &handle).GetCode()) << c.name << number;
            }
            bool reached = false;
            {
                const DDrIOInterface::Hold layer;
                const failing_allocations::FailingAllocations failing(number);
                try {
                    c.call(handle);
                } catch (const std::bad_alloc&) {
                }
                reached = failing_allocations::failed;
            }
            DDrMgr()->Close(static_cast<int32_t>(handle));
            EXPECT_EQ(devicesBefore, DDrIOInterface::Get()->GetNbrOfDevices())
                << c.name << ", allocation " << number;
            EXPECT_EQ(0, DDrMgr()->GetBoardList().GetSize()) << c.name << ", allocation " << number;
            if (!reached) {
                break;
            }
        }
    }
}

} // namespace
