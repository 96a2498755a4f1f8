#pragma once

#include "TRcDDrMemoryDDr2.h"

class TRcFpgaFirmwareBrisa;

// One DDR2 bank of a Brisa board (bank A at position 0, bank B at position
// 1), served by its controller in the board's FPGA firmware. Its stored
// delay set is all zero until a calibration or a load; a move of all lanes
// is sent every 150 step words.
class TRcDDrMemoryLikeBrisa : public TRcDDrMemoryDDr2
{
public:
    static constexpr size_t MoveChunkEntries = 150;

    TRcDDrMemoryLikeBrisa(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                          HW_Control* control, TRcFpgaFirmwareBrisa* firmware,
                          const ControllerPosition& position);

protected:
    HW_RegisterA* GetDDr2Register(Role role) const override;

private:
    TRcFpgaFirmwareBrisa* m_firmware;
};
