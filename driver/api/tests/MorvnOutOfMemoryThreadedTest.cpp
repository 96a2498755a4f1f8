#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "DDrManager.h"
#include "FailingAllocations.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace {

constexpr const char* OutOfMemoryOpenOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

class MorvnOutOfMemoryThreaded : public MorvnLibraryFixture
{
};

// An open whose first allocation, the manager's, fails gives its hold of the
// manager back: a close-all of another thread, which keeps a manager that
// some call holds, deletes the one made after it.
TEST_F(MorvnOutOfMemoryThreaded, AnOpenThatCannotMakeTheManagerHoldsNoManager)
{
    ASSERT_FALSE(DDrMgrExist());
    ViSession handle = 0;
    ViStatus failedOpen = VI_SUCCESS;
    {
        const failing_allocations::FailingAllocations failing(1);
        try {
            failedOpen =
                Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, OutOfMemoryOpenOptions, &handle);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "thrown";
        }
    }
    EXPECT_EQ(failedOpen, MORVANE_ERROR_OUT_OF_MEMORY);
    ViStatus opened = VI_SUCCESS;
    ViStatus closed = VI_SUCCESS;
    bool managerLeft = true;
    std::thread other([&] {
        ViSession otherHandle = 0;
        opened =
            Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, OutOfMemoryOpenOptions, &otherHandle);
        closed = Morvn_closeAll();
        managerLeft = DDrMgrExist();
    });
    other.join();
    EXPECT_EQ(opened, VI_SUCCESS);
    EXPECT_EQ(closed, VI_SUCCESS);
    EXPECT_FALSE(managerLeft);
}

} // namespace
