#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "DTmOperationCntrlTDC.h"
#include "DTmParametersTDC.h"
#include "DTmReadoutExtMem.h"
#include "DTmReadoutIntMemDma.h"
#include "DTmTestDesc.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <random>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

constexpr uint32_t RampEvent = 104;

// A board's read as the board runs it: size, prepare, read list, transfer,
// restore, unread list.
class ReadoutRig
{
public:
    explicit ReadoutRig(const char* model) : desc(MakeTdcDesc(model)), operation(list, *desc, Control())
    {
        operation.AddToLoadLists(&Control());
        if (desc->GetDTmModelId() == DTmDesc::ModelJR576) {
            readout = std::make_unique<DTmReadoutExtMem>(Control());
        } else {
            readout = std::make_unique<DTmReadoutIntMemDma>(Control(), operation.GetControlRegister());
        }
        readout->AddToLoadLists();
    }

    HW_Control& Control() { return device.GetControl(); }

    DDrStatus Read(std::vector<uint32_t>& buffer, uint32_t* count, uint32_t unit, uint32_t* flags)
    {
        device.TakeTrace();
        Control().Read("SizeData");
        operation.MakeRead();
        readout->MakeRead();
        Control().Load("Read");
        const DDrStatus status = readout->Read(buffer.data(), count, unit, flags);
        operation.MakeUnread();
        readout->MakeUnread();
        Control().Load("Unread");
        trace = device.TakeTrace();
        return status;
    }

    std::unique_ptr<DTmDesc> desc;
    TestTraceDevice device{DDrDevice::BusSimulated};
    UTlAttrList list{1};
    DTmOperationCntrlTDC operation;
    std::unique_ptr<DTmReadoutTDC> readout;
    Trace trace;
};

TEST(DTmReadoutIntMem, TheCallersRoomBoundsTheEventsRead)
{
    ReadoutRig rig("JR596");
    rig.operation.MakeStart();
    rig.device.Script(0x2164, {10});
    std::mt19937 random(4);
    std::vector<uint32_t> words(10 * RampEvent / 4);
    for (uint32_t& word : words) {
        word = random();
    }
    rig.device.Script(0x2000, words);
    std::vector<uint32_t> buffer(4 * RampEvent / 4 + 1, 0xCAFECAFE);
    uint32_t count = 4;
    uint32_t flags = 9;
    EXPECT_EQ(rig.Read(buffer, &count, RampEvent, &flags).GetCode(), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(rig.trace, (Trace{"R 2164 = 0000000A", "W 2110 00000003", "W 2008 00000000", "read 2000 104",
                                "W 2110 00000001"}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 104, words.begin()));
    EXPECT_EQ(buffer[104], 0xCAFECAFEu);
    // The read bit is clear again in the register.
    EXPECT_EQ(rig.operation.GetControlRegister().RequestedVal() & 2u, 0u);
}

TEST(DTmReadoutIntMem, AnEmptyMemoryTransfersNothing)
{
    ReadoutRig rig("JR598");
    rig.device.Script(0x2164, {0});
    std::vector<uint32_t> buffer(8);
    uint32_t count = 2;
    EXPECT_EQ(rig.Read(buffer, &count, 416, nullptr).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(count, 0u);
    for (const std::string& line : rig.trace) {
        EXPECT_NE(line.substr(0, 4), "read");
    }
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.startCountFlag = 1;
    rig.readout->MakeSetup(parameters);
    EXPECT_TRUE(dynamic_cast<DTmReadoutIntMem&>(*rig.readout).GetStartCountFlag());
}

// A module gone off the bus answers the size word with all bits set: the
// read fails before any transfer, with nothing counted and no flags.
TEST(DTmReadoutTDC, ASizeWordReadAsAllOnesFailsWithoutATransfer)
{
    struct Case
    {
        const char* model;
        uint32_t address;
        uint32_t unit;
    };
    for (const Case& c :
         {Case{"JR596", 0x2164, RampEvent}, Case{"JR598", 0x2164, 416}, Case{"JR576", 0x21AC, 1}}) {
        ReadoutRig rig(c.model);
        rig.device.Script(c.address, {0xFFFFFFFF});
        std::vector<uint32_t> buffer(4 * 416 / 4, 0xCAFECAFE);
        uint32_t count = 4;
        uint32_t flags = 99;
        EXPECT_EQ(rig.Read(buffer, &count, c.unit, &flags).GetCode(), MORVANE_ERROR_IO_READ) << c.model;
        EXPECT_EQ(count, 0u) << c.model;
        EXPECT_EQ(flags, 0u) << c.model;
        for (const std::string& line : rig.trace) {
            EXPECT_NE(line.substr(0, 4), "read") << c.model;
        }
        EXPECT_EQ(buffer[0], 0xCAFECAFEu) << c.model;
    }
}

struct ExtCase
{
    uint32_t status;
    uint32_t room;
    uint32_t bytes;
    uint32_t flags;
};

TEST(DTmReadoutExtMem, StatusWordGivesAmountAndFlags)
{
    const ExtCase table[] = {
        {0x04000010, 100, 100, 2}, {0x0C000010, 0x300000, 0x200000, 3},
        {0x08000040, 1000, 64, 1}, {0x00800040, 1000, 64, 0},
        {0x00000000, 1000, 0, 0},
    };
    for (const ExtCase& row : table) {
        SCOPED_TRACE(row.status);
        ReadoutRig rig("JR576");
        rig.device.Script(0x21AC, {row.status});
        std::vector<uint32_t> buffer(row.room / 4 + 1);
        uint32_t count = row.room;
        uint32_t flags = 99;
        const DDrStatus status = rig.Read(buffer, &count, 1, &flags);
        EXPECT_EQ(status.GetCode(), row.bytes == 0 ? MORVANE_ERROR_NO_DATA : 0);
        EXPECT_EQ(count, row.bytes);
        EXPECT_EQ(flags, row.flags);
        if (row.bytes != 0) {
            EXPECT_EQ(rig.trace[1], "W 2004 00000000");
            EXPECT_EQ(rig.trace[2], "W 2008 00000000");
            EXPECT_EQ(rig.trace[3], "read 2000 " + std::to_string(row.bytes / 4));
        }
    }
}

} // namespace
