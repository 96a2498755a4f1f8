#pragma once

#include "DTmSimBoardTDC.h"

// The simulated JR576: events of seven hits (or calibration samples when
// "Calibration" bit 2 is set) in the external memory, ended by a trailer
// word; the event and hit limits choose their number, and "ExtMemStatus2*"
// gives their size in bytes, and tells that no bank is ready while the
// acquisition runs. It also answers the memory self-test.
class DTmSimBoardJR576 : public DTmSimBoardTDC
{
public:
    static constexpr uint32_t RegExtMemControl = 0x21A0;
    static constexpr uint32_t RegExtMemStatus1 = 0x21A8;
    static constexpr uint32_t RegExtMemStatus2 = 0x21AC;
    static constexpr uint32_t RegMaxEventCount = 0x21B8;
    static constexpr uint32_t RegMaxHitCount = 0x21BC;
    // "ExtMemControl": the rearm request, which switches banks once a bank
    // is full.
    static constexpr uint32_t RearmRequest = 1u << 15;
    // "ExtMemStatus2*": set while no full bank is ready.
    static constexpr uint32_t NoBankReady = 1u << 24;
    static constexpr uint32_t RecordsPerEvent = 7;
    // The most events whose bytes the 23-bit size field still holds.
    static constexpr uint32_t MaxEvents = 299592;
    static constexpr uint32_t Trailer = 0xF0000000;

protected:
    void PostReadReg(uint32_t address) override;
    void PreWriteReg(uint32_t address, uint32_t value) override;
    void CreateData() override;

private:
    // The running acquisition's start set "no bank ready", which its end
    // clears.
    bool m_bankPending = false;
    // An acquisition ended into a bank that no switch has handed over yet.
    bool m_bankFull = false;
};
