#include <new>

#include "BrisaRig.h"
#include "FailingAllocationsScope.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcSystemMonitor.h"
#include "UTlAttrDoubleA.h"

namespace brisa_sysmon_test {

class TRcSystemMonitorTest : public BrisaRig
{
protected:
    TRcSystemMonitorTest() : monitor(attributes, firmware) {}

    double Attribute(const char* name)
    {
        double value = 0.0;
        EXPECT_EQ(attributes.GetAttrDouble(0, name, &value).GetCode(), VI_SUCCESS) << name;
        return value;
    }

    TRcSystemMonitor monitor;
};

TEST_F(TRcSystemMonitorTest, JunctionTemperatureFromTheStatusRegister)
{
    device.Script(0x8104, {0xB680});
    EXPECT_DOUBLE_EQ(monitor.GetJunctionTemp(), 730 * 0.4922 - 273);
    EXPECT_DOUBLE_EQ(Attribute("SysMon_Tj"), 730 * 0.4922 - 273);
    double value = 0.0;
    EXPECT_TRUE(monitor.GetMeasure(0, &value));
    EXPECT_DOUBLE_EQ(value, 730 * 0.4922 - 273);
}

TEST_F(TRcSystemMonitorTest, OneRegisterCarriesAVoltageAndACurrent)
{
    device.Script(0x8114, {(75u << 22) | (300u << 6)});
    EXPECT_DOUBLE_EQ(monitor.GetMeasure(TRcSystemMonitor::PCIe_3V3_V), 1.17626953125);
    EXPECT_DOUBLE_EQ(monitor.GetMeasure(TRcSystemMonitor::PCIe_3V3_I), 0.431689453125);
    EXPECT_DOUBLE_EQ(Attribute("SysMon_PCIe_3V3_I"), 0.431689453125);
    device.Script(0x811C, {100u << 6});
    device.Script(0x8124, {100u << 6});
    EXPECT_LT(monitor.GetMeasure(TRcSystemMonitor::NEG_VADJME_V), 0.0);
    EXPECT_LT(monitor.GetMeasure(TRcSystemMonitor::NEG_5V_V), 0.0);
}

TEST_F(TRcSystemMonitorTest, MeasuresOutsideTheTableAnswerFalseAndZero)
{
    double value = 7.0;
    EXPECT_FALSE(monitor.GetMeasure(11, &value));
    EXPECT_FALSE(monitor.GetMeasure(-1, &value));
    EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(monitor.GetMeasure(3, nullptr));
    EXPECT_EQ(monitor.GetMeasure(static_cast<TRcSystemMonitor::Measure>(11)), 0.0);
}

TEST_F(TRcSystemMonitorTest, TheAttributesAreReadOnlyAndLeaveWithTheMonitor)
{
    UTlAttrA* found = nullptr;
    ASSERT_EQ(attributes.GetAttr(0, "SysMon_Tj", MvAttrVisibilityPrivate, found).GetCode(), VI_SUCCESS);
    auto* tj = dynamic_cast<UTlAttrDoubleA*>(found);
    ASSERT_NE(tj, nullptr);
    EXPECT_EQ(tj->Set(3.0, UTlAttrA::Consistency::UpdateAttribute).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    {
        TRcSystemMonitor second(attributes, firmware);
    }
    HW_ListExec list("init");
    EXPECT_EQ(monitor.Init(list).GetCode(), VI_SUCCESS);
    list.Execute(device);
    EXPECT_EQ(device.TakeTrace(), (std::vector<std::string>{"W 8100 00000001"}));
}

// A monitor whose construction runs out of memory, whichever allocation
// fails, leaves none of its attributes in the list: a board's creation
// again after it would read them freed.
TEST_F(TRcSystemMonitorTest, AMonitorThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const long failures = failing_allocations::EachAllocationFailing(
        [this] {
            UTlAttrList list(2);
            const TRcSystemMonitor made(list, firmware);
        },
        [](long) {});
    EXPECT_GT(failures, 1);
    for (long number = 1; number <= failures; ++number) {
        UTlAttrList list(2);
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                const TRcSystemMonitor made(list, firmware);
            } catch (const std::bad_alloc&) {
            }
        }
        for (const char* name : {"SysMon_Tj", "SysMon_PCIe_3V3_I"}) {
            UTlAttrA* found = nullptr;
            EXPECT_NE(list.GetAttr(0, name, MvAttrVisibilityPrivate, found).GetCode(), VI_SUCCESS)
                << name << ", allocation " << number;
        }
    }
}

} // namespace brisa_sysmon_test
