#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "HW_RegInd32Bit.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t Unsigned(int32_t value)
{
    return std::bit_cast<uint32_t>(value);
}

} // namespace

class HW_RegisterTest : public ::testing::Test
{
protected:
    RegisterRig rig;
    HW_Control control{*rig.device};
};

TEST_F(HW_RegisterTest, SetWritesTheHardwareAndGetReadsItBack)
{
    HW_Reg32Bit reg(&control, "Trigger", "Level", 0x40);
    EXPECT_EQ(reg.GetName(), "Trigger Level");
    EXPECT_FALSE(reg.HasKnownState());
    EXPECT_EQ(reg.Set(0x1234, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Direct(0x40), 0x1234u);
    EXPECT_EQ(reg.RequestedVal(), 0x1234u);
    EXPECT_EQ(reg.GetLoadedVal(), 0x1234u);
    EXPECT_TRUE(reg.HasKnownState());
    EXPECT_EQ(control.GetList("Manual Set")->size(), 0u) << "the register leaves the list again";

    rig.Module().WriteDirect(0x40, 0xBEEF);
    EXPECT_EQ(Unsigned(reg.Get()), 0xBEEFu);
    EXPECT_EQ(reg.GetReadVal(), 0u) << "a single read leaves the read value";
    EXPECT_EQ(rig.ListRequests().size(), 2u);
    EXPECT_EQ(reg.Size(), 32);
}

TEST_F(HW_RegisterTest, ReadOnlyAndLockedRegistersRefuseValuesAndSendNothing)
{
    HW_Reg32BitRO status(&control, "Status", 0x44);
    EXPECT_FALSE(status.IsWritable());
    EXPECT_EQ(status.Set(5, UTlAttrA::Consistency::SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_READ_ONLY);
    EXPECT_EQ(status.RequestedVal(), 0u);
    status.Loaded();
    EXPECT_EQ(status.GetLoadedVal(), 0u);

    HW_Reg32Bit locked(&control, "Locked", 0x48);
    locked.SetLocked(true);
    EXPECT_EQ(locked.Set(5, UTlAttrA::Consistency::SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(locked.RequestedVal(), 0u);
    EXPECT_TRUE(rig.ListRequests().empty());

    rig.Module().WriteDirect(0x44, 77);
    EXPECT_EQ(Unsigned(status.Get()), 77u) << "a read-only register is read from the hardware";
}

TEST_F(HW_RegisterTest, AWriteOnlyRegisterAnswersItsLoadedValueWithoutARequest)
{
    HW_Reg32BitWO command(&control, "Command", 0x50);
    EXPECT_FALSE(command.IsReadable());
    ASSERT_EQ(command.Set(9, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
    rig.rig.kernel.ClearJournal();
    rig.Module().WriteDirect(0x50, 1);
    EXPECT_EQ(command.Get(), 9);
    EXPECT_TRUE(rig.ListRequests().empty());
    command.Read(3);
    EXPECT_EQ(command.GetReadVal(), 0u);
}

TEST_F(HW_RegisterTest, ARegisterWithoutASetOnlyKeepsItsRequestedValue)
{
    HW_Reg32Bit reg(nullptr, "Free", 0x10);
    EXPECT_EQ(Unsigned(reg.Get()), 0xFFFFFFFFu);
    EXPECT_EQ(reg.Set(3, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(reg.RequestedVal(), 3u);
    EXPECT_FALSE(reg.HasKnownState());
}

TEST_F(HW_RegisterTest, AFailedAccessIsReportedAndLeavesTheStateUnknown)
{
    HW_Reg32Bit reg(&control, "Reg", 0x60);
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    EXPECT_EQ(reg.Set(1, UTlAttrA::Consistency::SetOnly).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_FALSE(reg.HasKnownState());
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO});
    rig.Module().WriteDirect(0x60, 5);
    EXPECT_EQ(Unsigned(reg.Get()), 0xFFFFFFFFu);
}

TEST_F(HW_RegisterTest, AReadBehindWaitingReadsRaisesNoAssertionWhenItsWordCameBack)
{
    HW_Reg32Bit waiting(&control, "Waiting", 0x64);
    HW_Reg32Bit reg(&control, "Reg", 0x68);
    rig.Module().WriteDirect(0x64, 4);
    rig.Module().WriteDirect(0x68, 8);
    std::vector<std::string> asserted;
    const UTlFunc::HWAssertObserver previous =
        UTlFunc::SetHWAssertObserver([&asserted](const char* expression, const char*, int, const char*) {
            asserted.emplace_back(expression);
        });
    control.XListAdd(waiting, HW_Control::ReadDev, 1);
    const int32_t value = reg.Get();
    UTlFunc::SetHWAssertObserver(previous);
    EXPECT_EQ(value, 8);
    EXPECT_TRUE(asserted.empty()) << asserted.front();
}

TEST_F(HW_RegisterTest, TheSetRefusesRegistersOutsideTheDirectWindow)
{
    const uint32_t window = rig.device->GetDirectWindowSize();
    HW_Reg32Bit inside(&control, "Inside", static_cast<int32_t>(window - 4));
    HW_Reg32Bit outside(&control, "Outside", static_cast<int32_t>(window));
    HW_Reg32Bit negative(&control, "Negative", -4);
    EXPECT_EQ(control.Size(), 1u);
    EXPECT_EQ(outside.GetControl(), nullptr);
    EXPECT_EQ(negative.GetControl(), nullptr);
    EXPECT_EQ(Unsigned(outside.Get()), 0xFFFFFFFFu);

    TestKmodDevice unopened(rig.rig.driver, 1);
    HW_Control early(unopened);
    HW_Reg32Bit anywhere(&early, "Anywhere", 0x7FFFFFF0);
    EXPECT_EQ(early.Size(), 1u) << "before the resources are read every address is taken";
}

TEST_F(HW_RegisterTest, SetAndRegisterOutliveEachOther)
{
    auto set = std::make_unique<HW_Control>(*rig.device);
    {
        HW_Reg32Bit shortLived(set.get(), "Short", 0x10);
        set->AddToList(&shortLived, "A", "B");
        EXPECT_EQ(set->Size(), 1u);
    }
    EXPECT_EQ(set->Size(), 0u);
    EXPECT_TRUE(set->GetList("A")->empty());
    EXPECT_TRUE(set->GetList("B")->empty());

    HW_Reg32Bit longLived(set.get(), "Long", 0x10);
    set.reset();
    EXPECT_EQ(longLived.GetControl(), nullptr);
    EXPECT_EQ(longLived.Set(4, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
}

TEST_F(HW_RegisterTest, PublishedRegistersAreReachedThroughTheAttributeList)
{
    UTlAttrList attributes(1);
    HW_Control published(*rig.device, 2, &attributes);
    {
        HW_Reg32Bit reg(&published, "Gain", 0x70);
        EXPECT_TRUE(published.GetUseAttributes());
        EXPECT_EQ(reg.GetAttrDesc()->channel, 2);
        EXPECT_EQ(reg.GetAttrDesc()->numberInCategory, 0x70);
        EXPECT_EQ(reg.GetAttrDesc()->category, MvAttrCategoryHardwareRegister);
        EXPECT_EQ(reg.GetAttrDesc()->visibility, MvAttrVisibilityPrivate);

        EXPECT_EQ(attributes.SetRegister(2, "Gain", 0, 0xABCD, 0).GetCode(), VI_SUCCESS);
        EXPECT_EQ(rig.Direct(0x70), 0xABCDu);
        rig.Module().WriteDirect(0x70, 0x1111);
        uint32_t value = 0;
        EXPECT_EQ(attributes.GetRegister(2, "Gain", 0, &value, nullptr).GetCode(), VI_SUCCESS);
        EXPECT_EQ(value, 0x1111u);
    }
    uint32_t value = 0;
    EXPECT_EQ(attributes.GetRegister(2, "Gain", 0, &value, nullptr).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND)
        << "a destroyed register leaves the list";

    HW_Reg32Bit unpublished(&control, "Plain", 0x74);
    EXPECT_EQ(unpublished.GetAttrDesc()->numberInCategory, 0);
}

TEST_F(HW_RegisterTest, IndirectRegistersSelectTheirPageAroundEachSingleAccess)
{
    HW_Reg32Bit page(&control, "Page", 0x80);
    HW_RegInd32Bit indirect(&control, &page, 7, 0, "Part", "Deep", MvAttrAccessReadWrite, 0x84);
    EXPECT_EQ(indirect.GetIndirectRegAddrP(), &page);
    EXPECT_EQ(indirect.GetIndirectAddress(), 7u);
    EXPECT_EQ(indirect.GetDefaultIndirectAddress(), 0u);

    rig.device->regLogEnabled = true;
    ASSERT_EQ(indirect.Set(0x55, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.Direct(0x84), 0x55u);
    EXPECT_EQ(rig.Direct(0x80), 0u) << "the default page is restored";
    EXPECT_EQ(page.RequestedVal(), 0u);
    ASSERT_GE(rig.device->regLog.size(), 2u);
    EXPECT_EQ(rig.device->regLog.front(), "XListAdd WriteDev: 0x0080: Page: 0x00000007\n");

    rig.device->regLog.clear();
    EXPECT_EQ(Unsigned(indirect.Get()), 0x55u);
    const std::vector<std::string>& log = rig.device->regLog;
    EXPECT_EQ(std::count(log.begin(), log.end(), "XListAdd WriteDev: 0x0080: Page: 0x00000007\n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "XListAdd ReadDev: 0x0084: Part Deep: 1 time(s)\n"), 1);
    EXPECT_EQ(log.back(), "XListExe, Nbr read registers:0 \n");
    EXPECT_EQ(rig.ListRequests().size(), 6u) << "three requests per single access";

    // The base status comes through the page writes: a locked register
    // refuses and its word keeps its value.
    indirect.SetLocked(true);
    EXPECT_EQ(indirect.Set(0x66, UTlAttrA::Consistency::SetOnly).GetCode(), MORVANE_ERROR_ATTR_IS_LOCKED);
    EXPECT_EQ(rig.Direct(0x84), 0x55u);
    EXPECT_EQ(rig.Direct(0x80), 0u);
}

// A single access of an indirect register is three requests: the page's
// selection, the access, the default page's restoring. Read or written
// under a refused selection, the access reached whatever page the selector
// held: the register by name answers the refusal (the caller's word stays,
// the written register's state is unknown), where it answered success. A
// refused restoring comes after a done access, which still succeeds.
TEST_F(HW_RegisterTest, AnIndirectAccessUnderARefusedPageSelectionAnswersTheRefusal)
{
    struct Case
    {
        const char* name;
        bool write;
        uint32_t refusedRequest;
        ViStatus answer;
    };
    constexpr uint32_t Selection = 0;
    constexpr uint32_t Restoring = 2;
    const Case cases[] = {
        {"read, selection refused", false, Selection, MORVANE_ERROR_IO_DEVICE_OFF},
        {"read, restoring refused", false, Restoring, VI_SUCCESS},
        {"write, selection refused", true, Selection, MORVANE_ERROR_IO_DEVICE_OFF},
        {"write, restoring refused", true, Restoring, VI_SUCCESS},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        UTlAttrList attributes(1);
        HW_Control published(*rig.device, 2, &attributes);
        HW_Reg32Bit page(&published, "Page", 0x80);
        HW_RegInd32Bit indirect(&published, &page, 7, 0, "Part", "Deep", MvAttrAccessReadWrite, 0x84);
        ASSERT_EQ(indirect.Set(0x55, UTlAttrA::Consistency::SetOnly).GetCode(), VI_SUCCESS);
        rig.rig.kernel.ClearJournal();
        rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, test.refusedRequest});
        constexpr uint32_t Held = 0x5A5A;
        uint32_t value = Held;
        const DDrStatus status = test.write ? attributes.SetRegister(2, "Part Deep", 0, 0x66, 0)
                                            : attributes.GetRegister(2, "Part Deep", 0, &value, nullptr);
        EXPECT_EQ(status.GetCode(), test.answer);
        EXPECT_EQ(rig.ListRequests().size(), 3u) << "the access and the restoring are still sent";
        const bool done = test.answer == VI_SUCCESS;
        if (test.write) {
            EXPECT_EQ(indirect.HasKnownState(), done);
            if (done) {
                EXPECT_EQ(rig.Direct(0x84), 0x66u);
            }
        } else {
            EXPECT_EQ(value, done ? 0x55u : Held);
        }
    }
}
