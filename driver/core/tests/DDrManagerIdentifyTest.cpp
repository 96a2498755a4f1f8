#include <gtest/gtest.h>

#include <string>

#include "DDrDesc.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"
#include "TestInstr.h"

namespace {

class ManagerIdentify : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_first = TestFamilies::AddModule("KX823", 1000, 1, 2, "VISA::RESOURCE::1");
        m_second = TestFamilies::AddModule("KX823", 1001, 3, 31);
        int32_t count = 0;
        ASSERT_EQ(0, DDrMgr()->GetNbrOf(DDrInstrList::InterfaceDigitizer, &count).GetCode());
        ASSERT_EQ(2, count);
    }

    static int32_t Identify(const char* resource, int32_t* handle)
    {
        DDrInstrId identifier;
        const DDrStatus status =
            DDrMgr()->IdentifyDDr(DDrInstrList::InterfaceDigitizer, resource, &identifier);
        *handle = identifier.GetId();
        return status.GetCode();
    }

    TestFamilies m_families;
    TestDevice* m_first = nullptr;
    TestDevice* m_second = nullptr;
};

TEST_F(ManagerIdentify, EveryResourceNameForm)
{
    const int32_t first = m_first->GetDeviceNb() + 1;
    const int32_t second = m_second->GetDeviceNb() + 1;
    std::string const serialText = "PCI::SER" + m_second->GetDesc()->GetSerial();
    struct Case
    {
        const char* resource;
        int32_t code;
        int32_t handle;
    };
    const Case cases[] = {
        {"PCI::BUS1::SLOT2", 0, first},
        {"PCI::BUS3::SLOT31", 0, second},
        {"PCI::BUS 3 and then ::SLOT 31", 0, second},
        {"PCI::BUS1", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::BUS1::SLOT32", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::BUS256::SLOT1", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::BUS-1::SLOT1", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::BUS9::SLOT2", MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, -1},
        {"PCI::INSTR0", 0, first},
        {"PCI::INSTR1", 0, second},
        {"PCI::INSTR2", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::INSTR-1", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::INSTRx", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"pci::instr0", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PCI::SER1001", 0, second},
        {"PCI::SER999", MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, -1},
        {serialText.c_str(), 0, second},
        {"PCI::SERabc", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::MEMACC", MORVANE_ERROR_NOT_SUPPORTED, -1},
        {"PXI1::MEMACC", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI1::2::INSTR", 0, first},
        {"PXI1::2.1::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI1::2::BACKPLANE", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXIx::2::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::3-31::INSTR", 0, second},
        {"PXI0::3-31.1::INSTR", MORVANE_ERROR_NOT_SUPPORTED, -1},
        {"PXI2::3-31::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::3-3-1::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::x-31::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::CHASSIS1::SLOT15::INSTR", 0, first},
        {"PXI0::CHASSIS0::SLOT0::INSTR", MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, -1},
        {"PXI0::CHASSIS256::SLOT0::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::CHASSIS5::SLOT0::INSTR", MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, -1},
        {"PXI0::CRATE0::SLOT0::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI1::CHASSIS0::SLOT0::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"PXI0::1::2::3::INSTR", MORVANE_ERROR_INIT_STRING_INVALID, -1},
        {"UNKNOWN::NAME", MORVANE_ERROR_INIT_STRING_INVALID, -1},
    };
    for (const Case& c : cases) {
        int32_t handle = -1;
        EXPECT_EQ(c.code, Identify(c.resource, &handle)) << c.resource;
        EXPECT_EQ(c.handle, handle) << c.resource;
    }
}

TEST_F(ManagerIdentify, VisaNameMakesANewInstrumentOnAModuleInUse)
{
    uint32_t opened = 0;
    ASSERT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &opened).GetCode());
    ASSERT_TRUE(TestFamilies::Instr(static_cast<int32_t>(opened))->IsReady());
    int32_t handle = -1;
    EXPECT_EQ(0, Identify("VISA::RESOURCE::1", &handle));
    EXPECT_EQ(static_cast<int32_t>(opened), handle);
    // The instrument the module belonged to has made room for a new one.
    EXPECT_FALSE(TestFamilies::Instr(handle)->IsReady());
    EXPECT_EQ(MORVANE_ERROR_INIT_STRING_INVALID, Identify("VISA::RESOURCE::2", &handle));
}

TEST_F(ManagerIdentify, ModuleSelectionNeedsAnInstrumentFiledUnderIt)
{
    const int32_t handle = m_first->GetDeviceNb() + 1;
    uint16_t subId = 9;
    EXPECT_EQ(0, DDrMgr()->GetModule(handle, &subId));
    EXPECT_EQ(0, subId);
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_NOT_FOUND, DDrMgr()->GetModule(12345, &subId));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_NOT_FOUND, DDrMgr()->SetModule(12345, 1).GetCode());
    uint32_t opened = 0;
    ASSERT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &opened).GetCode());
    // No instrument is filed under module 1: the handle keeps its own.
    EXPECT_EQ(VI_ERROR_PARAMETER2, DDrMgr()->SetModule(handle, 1).GetCode());
    EXPECT_EQ(0, DDrMgr()->GetModule(handle, &subId));
    EXPECT_EQ(0, subId);
    EXPECT_EQ(0, DDrMgr()->SetModule(handle, 0).GetCode());
    DDrInstr* const instrument = DDrMgr()->GetDDrP(handle);
    EXPECT_NE(nullptr, instrument);
    DDrMgr()->ReleaseDDrP(instrument);
}

} // namespace
