#include "FailingAllocations.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <vector>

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

// An operation that runs out of memory while it fills or sends the direct
// list leaves none of its commands there: the next list, however unrelated,
// would send them first, writing again what the caller was told failed, and
// the words of their reads would come before the next caller's own, past
// the end of the buffer it gave for its words.
TEST(HW_ControlOutOfMemory, AnOperationThatRunsOutOfMemoryLeavesNothingInTheDirectList)
{
    struct Case
    {
        const char* what;
        bool log;
        std::function<void(HW_Control&, HW_Reg32Bit& written, HW_Reg32Bit& read)> operation;
    };
    const std::vector<Case> cases = {
        {"a write and a read", false,
         [](HW_Control& control, HW_Reg32Bit& written, HW_Reg32Bit& read) {
             control.XListAdd(written, HW_Control::WriteDev, 0x55);
             control.XListAdd(read, HW_Control::ReadDev, 1);
             uint32_t word = 0;
             control.XListExe(&word, true);
         }},
        {"a write and a read, logged", true,
         [](HW_Control& control, HW_Reg32Bit& written, HW_Reg32Bit& read) {
             control.XListAdd(written, HW_Control::WriteDev, 0x55);
             control.XListAdd(0u, HW_Control::Wait1us, 3);
             control.XListAdd(read, HW_Control::ReadDev, 1);
             uint32_t word = 0;
             control.XListExe(&word, true);
         }},
        {"writes and a read sent without a buffer", false,
         [](HW_Control& control, HW_Reg32Bit& written, HW_Reg32Bit& read) {
             const std::array<HW_Control::DirectWrite, 2> writes = {{{&written, 0x55}, {&written, 0x56}}};
             control.XListAddWrites(writes);
             control.XListAdd(read, HW_Control::ReadDev, 1);
             control.XListExe(nullptr, true);
         }},
        {"a fixed-address block", false,
         [](HW_Control& control, HW_Reg32Bit& written, HW_Reg32Bit&) {
             control.XListAdd(written, HW_Control::WriteDev, 0x55);
             control.XListAdd(written, HW_Control::WriteDev, 0x56);
             control.XListWriteFixedAddress();
         }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; ++number) {
            RegisterRig rig;
            HW_Control control(*rig.device);
            HW_Reg32Bit written(&control, "Written", 0x2000);
            HW_Reg32Bit read(&control, "Read", 0x2004);
            HW_Reg32Bit next(&control, "Next", 0x2008);
            rig.device->regLogEnabled = c.log;
            rig.Module().WriteDirect(0x2004, 0xA);
            rig.Module().WriteDirect(0x2008, 0xB);
            {
                const FailingAllocations failing(number);
                try {
                    c.operation(control, written, read);
                } catch (const std::bad_alloc&) {
                }
            }
            const bool reached = failed;
            rig.Module().WriteDirect(0x2000, 0);
            rig.rig.kernel.ClearJournal();
            control.XListAdd(next, HW_Control::ReadDev, 1);
            std::array<uint32_t, 3> words = {0xDEAD, 0xDEAD, 0xDEAD};
            EXPECT_EQ(control.XListExe(words.data(), true), 1) << c.what << ", allocation " << number;
            EXPECT_EQ(words[0], 0xBu) << c.what << ", allocation " << number;
            EXPECT_EQ(words[1], 0xDEADu) << c.what << ", allocation " << number;
            EXPECT_EQ(rig.Direct(0x2000), 0u) << c.what << ", allocation " << number << ": written again";
            const auto requests = rig.ListRequests();
            ASSERT_EQ(requests.size(), 1u) << c.what << ", allocation " << number;
            EXPECT_EQ(requests[0].inLength, 16u) << c.what << ", allocation " << number;
            if (!reached) {
                break;
            }
        }
    }
}

// A load that runs out of memory while it sends a chunk has not told which
// registers reached the module: none of them may read as loaded with a value
// the module may never have taken, or a part that skips writing a value
// already loaded would leave the module without it.
TEST(HW_ControlOutOfMemory, ALoadThatRunsOutOfMemoryLeavesNoRegisterLoadedThatTheModuleLacks)
{
    for (long number = 1;; ++number) {
        RegisterRig rig;
        HW_Control control(*rig.device);
        HW_Reg32Bit first(&control, "First", 0x2000);
        HW_Reg32Bit second(&control, "Second", 0x2004);
        control.AddToList(&first, "Setup");
        control.AddToList(&second, "Setup");
        first.SetVal(0x11);
        second.SetVal(0x22);
        {
            const FailingAllocations failing(number);
            try {
                control.Load("Setup");
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failed;
        for (const HW_Reg32Bit* reg : {&first, &second}) {
            if (reg->HasKnownState()) {
                EXPECT_EQ(rig.Direct(static_cast<uint32_t>(reg->GetAddress())), reg->GetLoadedVal())
                    << reg->GetName() << ", allocation " << number;
            }
        }
        if (!reached) {
            break;
        }
    }
}

// A read of a register set that runs out of memory while it sends a chunk
// ends as a failed read does: the registers of that chunk, and of the chunks
// it kept from going out, got no word and read as all ones, not as the
// module's state of an earlier read. The set goes out in two requests.
TEST(HW_ControlOutOfMemory, AReadThatRunsOutOfMemoryLeavesNoRegisterWithAnEarlierWord)
{
    constexpr uint32_t Count = 300;
    for (long number = 1;; ++number) {
        RegisterRig rig;
        HW_Control control(*rig.device);
        std::vector<std::unique_ptr<HW_Reg32Bit>> registers;
        for (uint32_t i = 0; i < Count; ++i) {
            registers.push_back(
                std::make_unique<HW_Reg32Bit>(&control, "R", static_cast<int32_t>(0x2000 + 4 * i)));
            control.AddToList(registers.back().get(), "Status");
            rig.Module().WriteDirect(0x2000 + 4 * i, 0x100 + i);
        }
        ASSERT_EQ(control.Read("Status"), 0);
        for (uint32_t i = 0; i < Count; ++i) {
            rig.Module().WriteDirect(0x2000 + 4 * i, 0x80000 + i);
        }
        bool threw = false;
        {
            const FailingAllocations failing(number);
            try {
                control.Read("Status");
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        if (!threw) {
            break;
        }
        uint32_t earlier = 0;
        for (uint32_t i = 0; i < Count; ++i) {
            if (registers[i]->GetReadVal() == 0x100 + i) {
                ++earlier;
            }
        }
        EXPECT_EQ(earlier, 0u) << "allocation " << number;
    }
}

// A register set on its own that runs out of memory while its write goes out
// leaves the one-shot list it joined for the write: kept there, it would be
// written again, with the value the caller was told failed, by the next
// register set on its own.
TEST(HW_ControlOutOfMemory, ASetThatRunsOutOfMemoryIsNotWrittenAgainByTheNextSet)
{
    for (long number = 1;; ++number) {
        RegisterRig rig;
        HW_Control control(*rig.device);
        HW_Reg32Bit failing(&control, "Failing", 0x2000);
        HW_Reg32Bit next(&control, "Next", 0x2004);
        {
            const FailingAllocations failures(number);
            try {
                (void)failing.Set(5, UTlAttrA::Consistency::SetOnly);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failed;
        rig.Module().WriteDirect(0x2000, 0x77);
        ASSERT_EQ(next.Set(9, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
        EXPECT_EQ(rig.Direct(0x2004), 9u);
        EXPECT_EQ(rig.Direct(0x2000), 0x77u) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

} // namespace hw_control_out_of_memory_test
