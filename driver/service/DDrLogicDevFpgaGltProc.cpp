#include "DDrLogicDevFpgaGltProc.h"

DDrLogicDevFpgaGltProc::DDrLogicDevFpgaGltProc(HW_Control* control, const TRcDescBoardA& desc,
                                               const MvFPGAType& fpgaType, const MvFPGAProg& progMode)
    : DDrLogicDevFpgaA(control, DDrFpgaFirmwareGltProc::FpgaNbr, fpgaType, GltRegConf, progMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareGltProc>(desc, control))
{}

DDrLogicDevFpgaGltProc::~DDrLogicDevFpgaGltProc() = default;

DDrStatus DDrLogicDevFpgaGltProc::Program(const char* path, int32_t modifier)
{
    DDrStatus status = DDrLogicDevFpgaA::Program(path, modifier);
    if (status.GetSeverity() <= 1) {
        status.KeepWorse(m_firmware->CheckVornellDDS());
    }
    return status;
}
