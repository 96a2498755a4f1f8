#pragma once

#include "TRcDigitizerCntrlLikeKX858.h"

#include <memory>

class DDrPartList;
class TRcCalPartList;
class TRcDDrMemoryLikeKX858;
class UTlAttrList;
class TRcBoardZkbus2;
class TRcCalAdcMap;
class TRcCalibratorSampEffFir;

// The KX858 digitizer control of a board with external memory: its first
// TOR866 controller reaches a DDR memory part, which also takes the memory
// test, the self check and the calibration (as a calibratable part of the
// board's list).
class TRcDigitizerCntrlLikeKX858DDrMemory : public TRcDigitizerCntrlLikeKX858
{
public:
    TRcDigitizerCntrlLikeKX858DDrMemory(DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs,
                                        TRcBoardZkbus2* board, const UTlIniFile& ini, const TRcDesc& desc,
                                        const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl,
                                        TRcCalAdcMap& adcMap, const TRcCalibratorSampEffFir& sampEff,
                                        HW_Control* control, int32_t index);
    ~TRcDigitizerCntrlLikeKX858DDrMemory() override;

    DDrStatus SelfCheck() override;
    DDrStatus TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d, int32_t* e) override;

    TRcDDrMemoryLikeKX858& GetDDrMemory() const { return *m_memory; }

private:
    std::unique_ptr<TRcDDrMemoryLikeKX858> m_memory;
};
