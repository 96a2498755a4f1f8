#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrStatus.h"
#include "DTmDesc.h"
#include "DTmFamily.h"
#include "DTmSupportCntrlStd.h"
#include "MvStatusCodes.h"
#include "TestDevice.h"
#include "UTlAttrList.h"

#include <array>
#include <memory>

namespace {

// A JR596 on the PCI bus whose bridge EEPROM a modelled module holds, with
// its support control on the module's registers.
class CorrectionRig
{
public:
    CorrectionRig()
    {
        DTmFamily::Register();
        TestDevice::Setup setup;
        setup.model = "JR596";
        device = std::make_unique<TestDevice>(setup);
        device->Open();
        desc = dynamic_cast<DTmDesc*>(device->GetDesc());
        if (desc != nullptr) {
            cntrl = std::make_unique<DTmSupportCntrlStd>(list, *desc, device->GetControl());
        }
    }
    ~CorrectionRig()
    {
        cntrl.reset();
        device.reset();
        DDrIOInterface::Delete(false);
    }

    std::array<uint8_t, 13> Corrections() const
    {
        std::array<uint8_t, 13> bytes{};
        desc->GetTdcCorrections(bytes.data(), 13);
        return bytes;
    }

    UTlAttrList list{1};
    std::unique_ptr<TestDevice> device;
    DTmDesc* desc = nullptr;
    std::unique_ptr<DTmSupportCntrlStd> cntrl;
};

constexpr std::array<uint8_t, 13> None{};
constexpr std::array<uint8_t, 13> OneToThirteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// A refused write leaves the live descriptor with the corrections the module
// holds; an allowed one changes both.
TEST(DTmCorrectionWrite, TheDescriptorFollowsTheModulesEeprom)
{
    CorrectionRig rig;
    ASSERT_NE(rig.desc, nullptr);
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    const char* const text = "1 2 3 4 5 6 7 8 9 10 11 12 13";
    EXPECT_EQ(rig.cntrl->ConfigLogicDevice("eeprom1dev1", text, 3, false).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(rig.Corrections(), None);

    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(rig.cntrl->ConfigLogicDevice("EEPROM1DEV1", text, 3, false).GetCode(), 0);
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(rig.Corrections(), OneToThirteen);
    // The module's EEPROM holds them: a fresh read decodes them again.
    rig.desc->SetCorrection(0, 99);
    EXPECT_EQ(rig.device->ReadEEPROM(false), 0);
    EXPECT_EQ(rig.Corrections(), OneToThirteen);
}

} // namespace
