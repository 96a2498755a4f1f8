#include "TRcDDrMemoryLikeBrisa.h"

#include "HW_Reg32Bit.h"
#include "TRcFpgaFirmwareBrisa.h"

TRcDDrMemoryLikeBrisa::TRcDDrMemoryLikeBrisa(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                                             HW_Control* control, TRcFpgaFirmwareBrisa* firmware,
                                             const ControllerPosition& position)
    : TRcDDrMemoryDDr2(parts, calParts, attrs, control, position, GEnMemoryDDR2Caliber(), MoveChunkEntries),
      m_firmware(firmware)
{}

HW_RegisterA* TRcDDrMemoryLikeBrisa::GetDDr2Register(Role role) const
{
    if (m_firmware == nullptr) {
        return nullptr;
    }
    static constexpr TRcFpgaFirmwareBrisa::Register bankA[] = {
        TRcFpgaFirmwareBrisa::DDrCtrlA, TRcFpgaFirmwareBrisa::DDrStatusA, TRcFpgaFirmwareBrisa::DDrMemCfgA,
        TRcFpgaFirmwareBrisa::DDrErrCountA};
    static constexpr TRcFpgaFirmwareBrisa::Register bankB[] = {
        TRcFpgaFirmwareBrisa::DDrCtrlB, TRcFpgaFirmwareBrisa::DDrStatusB, TRcFpgaFirmwareBrisa::DDrMemCfgB,
        TRcFpgaFirmwareBrisa::DDrErrCountB};
    return m_firmware->GetRegP((m_position == PositionAB ? bankA : bankB)[role]);
}
