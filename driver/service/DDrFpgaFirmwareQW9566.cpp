#include "DDrFpgaFirmwareQW9566.h"

#include "DDrDevice.h"
#include "DDrFrt9566.h"
#include "DDrGltWindow.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"

#include <array>

DDrFpgaFirmwareQW9566::DDrFpgaFirmwareQW9566(HW_Control* control, const MvFPGARegConf& regConf,
                                             int32_t fpgaNbr)
    : DDrFpgaFirmwareQW(control, regConf, fpgaNbr, regConf == NamedRegConf, "DDrFpgaFirmwareQW9566"),
      m_regConf(regConf)
{}

DDrStatus DDrFpgaFirmwareQW9566::Init(HW_ListExec& list)
{
    DDrStatus status = Execute(list);
    list.Clear();
    if (m_regConf != NamedRegConf) {
        return status;
    }
    const auto* const device = dynamic_cast<const DDrDevice*>(&m_cntrlP->GetDevice());
    void* const context = device != nullptr ? device->GetBoardLibraryHandle() : nullptr;
    if (context == nullptr) {
        if (!IsSimulated()) {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_NOT_SUPPORTED));
        }
        return status;
    }
    HW_KeepLargerCode(status, SetUpMezzanine(context));
    return status;
}

void DDrFpgaFirmwareQW9566::Keep(DDrStatus& status, int32_t result) const
{
    if (result != 0 && !IsSimulated()) {
        HW_KeepLargerCode(status, DDrStatus(result));
    }
}

DDrStatus DDrFpgaFirmwareQW9566::SetUpMezzanine(void* context) const
{
    const DDrGltWindow window(context);
    const DDrFrt9566 mezzanine(window);
    DDrStatus status;
    Keep(status, mezzanine.InitMezz());
    std::array<uint16_t, 2 * DDrFrt9566::Records> caliber{};
    const int32_t caliberRead = mezzanine.ReadCaliber(caliber.data());
    Keep(status, mezzanine.Carrier().ConfigTor(0, 4096, 1));
    Keep(status, mezzanine.Carrier().ConfigTor(1, 4096, 1));
    Keep(status, caliberRead == UD_ERROR_FRT9566_EEPROM_NODATA ? mezzanine.ConfigMezz(0)
                                                               : mezzanine.ConfigMezzWc(caliber.data()));
    if (status.GetCode() != UD_ERROR_FRT9566_TIMEBASE) {
        Keep(status, mezzanine.StartAcquisition());
    }
    if (status.GetCode() == UD_ERROR_FRT9566_TIMEBASE) {
        status = DDrStatus(MORVANE_WARN_CLOCK_SOURCE);
    }
    return status;
}

DDrStatus DDrFpgaFirmwareQW9566::LoadFull()
{
    HW_ListExec list(ListName("LoadFull").c_str());
    DDrStatus status = MissingClockAsError(Init(list));
    status.KeepWorse(WriteTestPattern(list));
    return status;
}
