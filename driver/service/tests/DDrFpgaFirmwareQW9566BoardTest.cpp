#include "DDrDeviceVme.h"
#include "DDrFpgaFirmwareQW9566.h"
#include "DDrIOInterface.h"
#include "Glt9066Card.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "MvVmeBridge.h"
#include "TestGltCrateDevice.h"
#include "TestGltRig.h"
#include "TestTraceDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using Mezzanine = vmemodel::Glt9066Card::Mezzanine;

// A simulated module whose board context is a card of the test's.
class SimulatedWithContext : public TestTraceDevice
{
public:
    explicit SimulatedWithContext(void* context) : TestTraceDevice(BusSimulated), m_context(context) {}
    void* GetBoardLibraryHandle() const override { return m_context; }

private:
    void* m_context;
};

} // namespace

// The QW9566's set-up after a load, on a GLT9066 carrier found in a crate.
class DDrFpgaFirmwareQW9566BoardTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(device, nullptr); }

    TestGltCrateDevice crate{Mezzanine::Frt9566};
    vmemodel::Glt9066Card& card = crate.card;
    DDrDeviceVme* device = crate.device;
};

TEST_F(DDrFpgaFirmwareQW9566BoardTest, TheCardsWindowIsTheBoardContext)
{
    auto* const context = static_cast<uint8_t*>(device->GetBoardLibraryHandle());
    ASSERT_NE(context, nullptr);
    card.Pin(0x4000, 0xCAFE);
    EXPECT_EQ(io_vme_read32(context + 0x4000), 0xCAFEu);
    int32_t degrees = 0;
    EXPECT_EQ(glt9066_read_temperature(context, 1, &degrees), 0);
    EXPECT_EQ(degrees, 25);
}

TEST_F(DDrFpgaFirmwareQW9566BoardTest, InitSetsTheMezzanineUpAndStartsIt)
{
    DDrFpgaFirmwareQW9566 model(&device->GetControl(), DDrFpgaFirmwareQW9566::NamedRegConf, 16);
    HW_ListExec list("caller");
    EXPECT_EQ(model.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(card.Acquiring());
    EXPECT_EQ(card.Register(0x10C8), 4102u) << "both memory controllers";
    EXPECT_EQ(card.Register(0x11C8), 4102u);
    EXPECT_EQ(card.Gain(0), 0u) << "no caliber: test mode 0 without gains";

    std::array<uint16_t, 16> pairs{};
    pairs.fill(0x1234);
    ASSERT_EQ(frt9566_eeprom_write_caliber(device->GetBoardLibraryHandle(), pairs.data()), 0);
    EXPECT_EQ(model.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_EQ(card.Gain(5), 0x1234u) << "the caliber's gains and offsets";
    EXPECT_EQ(card.Offset(5), 0x1234u);
}

TEST_F(DDrFpgaFirmwareQW9566BoardTest, AMissingClockIsAWarningAndTheStartIsLeftOut)
{
    DDrFpgaFirmwareQW9566 model(&device->GetControl(), DDrFpgaFirmwareQW9566::NamedRegConf, 16);
    card.Pin(0x421C, 0);
    HW_ListExec list("caller");
    EXPECT_EQ(model.Init(list).GetCode(), MORVANE_WARN_CLOCK_SOURCE);
    EXPECT_FALSE(card.Acquiring());
    EXPECT_EQ(model.LoadFull().GetCode(), MORVANE_ERROR_CLOCK_SOURCE);
    card.Unpin(0x421C);
    card.Pin(0x4214, 1);
    EXPECT_EQ(model.Init(list).GetCode(), UD_ERROR_FRT9566_OUTPUT_FIFO);
}

TEST(DDrFpgaFirmwareQW9566SimulatedTest, ASimulatedModulesBoardFunctionsCannotFail)
{
    TestGltRig rig(Mezzanine::Frt9566);
    rig.card->Pin(0x421C, 0);
    SimulatedWithContext device(rig.regs);
    DDrFpgaFirmwareQW9566 model(&device.GetControl(), DDrFpgaFirmwareQW9566::NamedRegConf, 16);
    HW_ListExec list("caller");
    EXPECT_EQ(model.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.card->Acquiring()) << "the sequence ran to its start";
    // The I/O interface the run made holds the rig's bridge port: it goes first.
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
}
