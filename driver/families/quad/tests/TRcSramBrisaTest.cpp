#include "BrisaRig.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcSramBrisa.h"

namespace brisa_sram_test {

class TRcSramBrisaTest : public BrisaRig
{
protected:
    explicit TRcSramBrisaTest(DDrDevice::BusType bus = DDrDevice::BusPCI)
        : BrisaRig(bus), sram(&device.GetControl(), &firmware)
    {}

    TRcSramBrisa sram;
};

class TRcSramBrisaSimulated : public TRcSramBrisaTest
{
protected:
    TRcSramBrisaSimulated() : TRcSramBrisaTest(DDrDevice::BusSimulated) {}
};

TEST_F(TRcSramBrisaTest, AClearWritesItsLengthAndKeepsTheLongerSettling)
{
    HW_ListExec list("clear");
    EXPECT_EQ(sram.Clear(list, 0x200000).Get(), 17778u);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(),
              (std::vector<std::string>{"W 8034 001FFFFF", "W 8040 00000019", "W 8048 00000000",
                                        "W 8044 00000001", "sleep 17778"}));
    HW_ListExec longer("clear");
    longer.AddSettling(DDrSettlingTime(50000));
    sram.Clear(longer, 16);
    EXPECT_EQ(longer.GetSettling().Get(), 50000u);
}

TEST_F(TRcSramBrisaTest, BadTestArgumentsAnswerWithoutAccess)
{
    uint32_t position = 0;
    uint32_t value = 0;
    struct Case
    {
        int32_t type;
        uint32_t* position;
        uint32_t* value;
        int32_t code;
    };
    const Case cases[] = {{2, &position, &value, VI_ERROR_PARAMETER3},
                          {-1, &position, &value, VI_ERROR_PARAMETER3},
                          {0, nullptr, &value, VI_ERROR_PARAMETER5},
                          {1, &position, nullptr, VI_ERROR_PARAMETER6}};
    for (const Case& c : cases) {
        EXPECT_EQ(sram.SelfTest(c.type, 0, c.position, c.value).GetCode(), c.code) << c.type;
    }
    EXPECT_TRUE(device.trace.empty());
}

TEST_F(TRcSramBrisaTest, ATestPassesOnlyWithAllThreeBitsAndElseReportsWhereItFailed)
{
    struct Case
    {
        uint32_t check;
        int32_t code;
        uint32_t position;
    };
    // All bits set is what a module gone off the bus answers: no test ran.
    const Case cases[] = {{0x1C0, VI_SUCCESS, 0},
                          {0x0C0, MORVANE_ERROR_SELFCHECK_MEMORY, 0x1234},
                          {0x1FF, VI_SUCCESS, 0},
                          {0xFFFFFFFF, MORVANE_ERROR_SELFCHECK_MEMORY, 0x1234}};
    for (const Case& c : cases) {
        device.Script(0x8040, {c.check});
        device.Script(0x8038, {0x1234});
        device.Script(0x803C, {0xBEEF});
        uint32_t position = 0;
        uint32_t value = 0;
        EXPECT_EQ(sram.SelfTest(1, 0xA5A5A5A5, &position, &value).GetCode(), c.code) << std::hex << c.check;
        EXPECT_EQ(position, c.position);
        const std::vector<std::string> trace = device.TakeTrace();
        EXPECT_EQ(TestTraceDevice::WrittenTo(trace, 0x8040), "0000002B");
        EXPECT_EQ(trace.back(), "W 8040 00000000");
    }
}

TEST_F(TRcSramBrisaSimulated, AFailingCheckIsNoErrorOnASimulatedBoard)
{
    uint32_t position = 0;
    uint32_t value = 0;
    EXPECT_EQ(sram.SelfTest(0, 0xCCCCCCCC, &position, &value).GetCode(), VI_SUCCESS);
}

} // namespace brisa_sram_test
