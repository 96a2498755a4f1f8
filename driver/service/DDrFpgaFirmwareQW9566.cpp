#include "DDrFpgaFirmwareQW9566.h"

#include "HW_ListExec.h"
#include "MvStatusCodes.h"

DDrFpgaFirmwareQW9566::DDrFpgaFirmwareQW9566(HW_Control* control, const MvFPGARegConf& regConf,
                                             int32_t fpgaNbr)
    : DDrFpgaFirmwareQW(control, regConf, fpgaNbr, regConf == NamedRegConf, "DDrFpgaFirmwareQW9566"),
      m_regConf(regConf)
{}

DDrStatus DDrFpgaFirmwareQW9566::Init(HW_ListExec& list)
{
    DDrStatus status = Execute(list);
    list.Clear();
    if (m_regConf == NamedRegConf && !IsSimulated()) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_NOT_SUPPORTED));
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
