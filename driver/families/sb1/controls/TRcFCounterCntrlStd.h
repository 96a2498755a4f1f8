#pragma once

#include "TRcFCounterCntrlA.h"

#include <cstdint>
#include <memory>

class HW_Reg32BitRO;
class TRcDesc;

// The event counter of the KX823-family boards. Frequency and period are
// counted over two segments whose trigger time stamps give the gate time;
// totalising counts over one segment. At low frequencies (or short periods)
// the trigger input runs through a divide-by-4 prescaler, which the result
// undoes.
class TRcFCounterCntrlStd : public TRcFCounterCntrlA
{
public:
    static constexpr int32_t Count1Address = 0x350;
    static constexpr int32_t Count2Address = 0x354;
    static constexpr int32_t Count3Address = 0x358;
    // The acquisition mode of a counter acquisition.
    static constexpr int32_t FreqCounterMode = 6;

    TRcFCounterCntrlStd(TRcBoard* board, const TRcDesc& desc, HW_Control* control);
    ~TRcFCounterCntrlStd() override;

    // The counter registers are read on demand only.
    void AddToLoadLists(HW_Control* control) override;
    // MORVANE_ERROR_NO_DATA unless the acquired setup is a counter
    // acquisition; a failed descriptor or register read is returned and
    // leaves the result as it was.
    int32_t ReadFCounter(TRcBoardRead& reader, const TRcInstrStateMachine& stateMachine,
                         const TRcInstrSetup& setup, TRcInstrSetup& acquiredSetup, const TRcChanDesc& channel,
                         double* result) override;
    // Rewrites the timebase and trigger setups for the measurement; 0.
    int32_t PrepareMeasure(TRcInstrSetup& setup, const TRcChanDesc& channel,
                           const TRcFCounterSetup& counter) override;

    bool GetPrescaler() const { return m_prescaler; }

private:
    DDrStatus ReadGateTime(TRcBoardRead& reader, const TRcInstrStateMachine& stateMachine,
                           const TRcInstrSetup& acquiredSetup, double* seconds) const;
    DDrStatus ReadCounter(uint32_t* value) const;

    HW_Control* m_control;
    bool m_prescaler = true;
    std::unique_ptr<HW_Reg32BitRO> m_count1;
    std::unique_ptr<HW_Reg32BitRO> m_count2;
    std::unique_ptr<HW_Reg32BitRO> m_count3;
};
