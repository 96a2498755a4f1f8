#pragma once

#include "TRcBoardZkbus1.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcChannelCntrlA;

// The acquisition operations the KX823 and KX996 families share on the
// first synchronisation bus, and the array of their channel controls. The
// operations reach the timebase, digitizer and trigger controls through the
// board's getters, so each family keeps its own parts. A board without a
// timebase control starts and stops through its digitizers and lists alone
// and cannot tell whether it is running.
class TRcBoardSb1 : public TRcBoardZkbus1
{
public:
    static constexpr uint32_t AcqTimeOutBit = 0x8000;
    // Channel controls a board can hold.
    static constexpr int32_t MaxChannelCntrls = 8;

    using TRcBoardZkbus1::TRcBoardZkbus1;
    ~TRcBoardSb1() override;

    DDrStatus AcqRunning(bool* running) override;
    DDrStatus AcqStop() override;
    DDrStatus AcqForceTrigger(const TRcAcqSetup& acq, int32_t hardwareLike, int32_t modifier,
                              int32_t flags) override;
    DDrStatus LoadFullStart() override;
    DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq) override;
    DDrStatus RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM() override;
    // True: no DMA; false: DMA from 50 words on.
    void SetDMAPermission(bool dmaOff) override;
    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override;

protected:
    // Restores, in a partial reload, the words of a board's processing FPGAs
    // before the start bit is set; a board without any has nothing to do.
    virtual void LoadPreviousProcessingSetup(const TRcAcqSetup& acq);
    // Adds the parts' words to the register lists in the family order (LUV,
    // channels, digitizers, support, trigger, timebase), then reads the
    // capabilities.
    void AddPartsToLoadLists(HW_Control& control);
    // Waits for the end interrupt: a failed read, then a set bit of
    // overloadMask, then the time-out bit make the error.
    DDrStatus WaitForAcqEndInterrupt(int32_t timeoutMs, uint32_t overloadMask);

    // The families make their channel controls into these slots.
    std::array<std::unique_ptr<TRcChannelCntrlA>, MaxChannelCntrls> m_channels;
};
