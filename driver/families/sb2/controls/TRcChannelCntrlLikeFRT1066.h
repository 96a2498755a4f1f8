#pragma once

#include "DDrLogicDevFpgaQW1066.h"
#include "TRcChannelCntrlMezzFRT.h"
#include "TRcMck.h"
#include "TRcQW1066ADCDelays.h"
#include "TRcQW1066FIRFilter.h"

#include <cstdint>
#include <memory>

class TRcQW1066LookUpTable;

// The channel control of front-end type 17, the FRT1066 mezzanine: the
// fullest member of the family. It keeps the FIR filter and ADC delays it
// last received, so that every full configuration reloads them into the
// mezzanine after the FPGA's full load. The mezzanine FPGA sits only on
// 4-channel boards, on every second channel.
class TRcChannelCntrlLikeFRT1066 : public TRcChannelCntrlMezzFRT<TRcMck, DDrLogicDevFpgaQW1066>
{
public:
    using TestPattern = int32_t;

    static constexpr uint32_t TestPatternVersion = 0xBEB60000;

    TRcChannelCntrlLikeFRT1066(DDrPartList& parts, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                               const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlLikeFRT1066() override;

    // Leaves the answer alone when the version cannot be read.
    DDrStatus HasTestPatterns(uint16_t* out);
    DDrStatus LoadFIRFilter(const TRcQW1066FIRFilter& filter, uint16_t coefficients16Bit);
    DDrStatus LoadADCDelays(const TRcQW1066ADCDelays& delays, uint16_t unused);
    DDrStatus LoadLookup(int32_t index, const TRcQW1066LookUpTable& table);

    const TRcQW1066FIRFilter* GetFIRFilter() const { return m_firFilter.get(); }
    const TRcQW1066ADCDelays* GetADCDelays() const { return m_adcDelays.get(); }

protected:
    DDrStatus ConfFullMezzanine(const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus LoadFpga(DDrLogicDevFpgaQW1066& fpga, bool internalClock) override;

private:
    static FpgaPlace PlaceOf(const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc);

    std::unique_ptr<TRcQW1066FIRFilter> m_firFilter;
    std::unique_ptr<TRcQW1066ADCDelays> m_adcDelays;
};
