#include "FailingAllocations.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace hw_control_out_of_memory_test {

using failing_allocations::failed;
using failing_allocations::FailingAllocations;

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
