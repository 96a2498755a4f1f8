#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"

#include <cstdint>

class GEnCaliber;
class GEnCommonCntrl;
class HW_Control;
class HW_ListExec;
class TRcDesc;
class TRcInstrSetup;
class TRcTOR866;

// The generator side of one TOR866 chip on a waveform generator board: it
// programs the chip to play the channel's waveform from its memory through
// the Y ports, with the generator port configuration and the Y-port timings
// of the channel's DMY record. Its writes go straight to the registers,
// past the chip's D-port and main-control shadows.
class GEnTOR866Cntrl
{
public:
    static constexpr int32_t OutputArbitrary = 1;
    static constexpr int32_t OutputFpga = 501;

    // The descriptor and the flag have no effect.
    GEnTOR866Cntrl(const TRcDesc& desc, HW_Control* control, TRcTOR866* tor, int32_t channel, bool flag);
    ~GEnTOR866Cntrl();

    // Writes the flat waveform and the two descriptors at once, then queues
    // the chip's generation registers; the settling time is 0, and status
    // takes the worse of the two immediate writes, so that a waveform or
    // descriptor that did not reach the chip is not reported as written.
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const GEnCommonCntrl& common, const GEnCaliber& caliber,
                                         DDrStatus& status);
    DDrStatus ConfigureForGenTrigger(HW_ListExec* list);
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrStatus ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrStatus ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrStatus ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);

    int32_t GetOutputMode() const { return m_outputMode; }

private:
    HW_Control* m_control;
    TRcTOR866* m_tor;
    int32_t m_channel;
    int32_t m_outputMode = 0;
};
