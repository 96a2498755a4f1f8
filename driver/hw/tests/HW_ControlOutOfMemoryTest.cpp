#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <new>

// The allocations of this executable pass through here: on the thread that
// armed a failure, the allocation with that number (1 the first after the
// arming) and every later one fail as on a machine out of memory; any other
// allocation goes on to the allocator that would have served it. A real
// failed allocation would end the process under AddressSanitizer.
namespace hw_control_out_of_memory_test {

thread_local long allocationsUntilFailure = 0;
thread_local bool failed = false;

using New = void* (*)(std::size_t);

New Next(const char* symbol)
{
    return reinterpret_cast<New>(dlsym(RTLD_NEXT, symbol));
}

void* Allocate(std::size_t size, New next)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        allocationsUntilFailure = 1;
        failed = true;
        throw std::bad_alloc();
    }
    return next(size);
}

// The allocation failure armed for one scope.
class FailingAllocations
{
public:
    explicit FailingAllocations(long number)
    {
        failed = false;
        allocationsUntilFailure = number;
    }
    ~FailingAllocations() { allocationsUntilFailure = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace hw_control_out_of_memory_test

void* operator new(std::size_t size)
{
    static const hw_control_out_of_memory_test::New next = hw_control_out_of_memory_test::Next("_Znwm");
    return hw_control_out_of_memory_test::Allocate(size, next);
}

void* operator new[](std::size_t size)
{
    static const hw_control_out_of_memory_test::New next = hw_control_out_of_memory_test::Next("_Znam");
    return hw_control_out_of_memory_test::Allocate(size, next);
}

namespace hw_control_out_of_memory_test {

// A register whose construction runs out of memory, wherever, is neither
// kept by its set (whose destruction would reach it) nor found in the
// attribute list it was to be published in; once memory is there again, the
// same register is published.
TEST(HW_ControlOutOfMemory, ARegisterThatFailsToBeBuiltIsNeitherKeptNorListed)
{
    RegisterRig rig;
    UTlAttrList attributes(1);
    long number = 1;
    for (;; ++number) {
        {
            HW_Control published(*rig.device, 2, &attributes);
            const FailingAllocations failing(number);
            try {
                const HW_Reg32Bit reg(&published, "Gain", 0x70);
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failed) {
            break;
        }
        uint32_t value = 0;
        EXPECT_EQ(attributes.GetRegister(2, "Gain", 0, &value, nullptr).GetCode(),
                  MORVANE_ERROR_ATTR_NOT_FOUND)
            << "allocation " << number;
    }
    EXPECT_GT(number, 1) << "building a register allocates nothing";
    HW_Control published(*rig.device, 2, &attributes);
    const HW_Reg32Bit reg(&published, "Gain", 0x70);
    uint32_t value = 0;
    EXPECT_EQ(attributes.GetRegister(2, "Gain", 0, &value, nullptr).GetCode(), VI_SUCCESS);
}

} // namespace hw_control_out_of_memory_test
