#include "DDrLogicDevFpgaGltComm.h"

DDrLogicDevFpgaGltComm::DDrLogicDevFpgaGltComm(DDrPartList&, TRcCalPartList&, const TRcDescBoardA& desc,
                                               UTlAttrList&, HW_Control* control, const MvFPGAType& fpgaType,
                                               const MvFPGAProg& progMode)
    : DDrLogicDevFpgaA(control, DDrFpgaFirmwareGltComm::FpgaNbr, fpgaType, GltRegConf, progMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareGltComm>(desc, control))
{}

DDrLogicDevFpgaGltComm::~DDrLogicDevFpgaGltComm() = default;
