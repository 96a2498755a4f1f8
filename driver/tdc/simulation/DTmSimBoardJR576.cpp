#include "DTmSimBoardJR576.h"

#include <algorithm>

void DTmSimBoardJR576::PostReadReg(uint32_t address)
{
    if (address == RegExtMemStatus1) {
        SetRegister(RegExtMemStatus1, 0x100000);
    }
}

void DTmSimBoardJR576::PreWriteReg(uint32_t address, uint32_t value)
{
    if (address == RegExtMemControl && (value & 0x10) != 0) {
        SetRegister(RegExtMemStatus1, 0);
    }
    // No bank is full before the acquisition that starts here has ended, or
    // a poll would take the bank of the one before for its end.
    const bool started = address == RegTdcAcquire && (value & 1) == 0 && (Register(RegTdcAcquire) & 1) != 0;
    if (started && (Register(RegExtMemStatus2) & NoBankReady) == 0) {
        SetRegister(RegExtMemStatus2, Register(RegExtMemStatus2) | NoBankReady);
        m_bankPending = true;
    }
    if (started) {
        m_bankFull = false;
    }
    // The rearm request of a converter that runs on with a full bank ready
    // switches banks: the acquisition goes on into the other bank, which
    // is ready only at its end, as the module does. Without it a poll took
    // the bank handed over for the next one's end and read it again.
    if (address == RegExtMemControl && (value & RearmRequest) != 0 && m_bankFull &&
        (Register(RegTdcControl) & 1) != 0 && (Register(RegTdcStatus) & 1) == 0) {
        m_bankFull = false;
        SetRegister(RegExtMemStatus2, Register(RegExtMemStatus2) | NoBankReady);
        m_bankPending = true;
        StartAcquisition();
    }
    DTmSimBoardTDC::PreWriteReg(address, value);
}

void DTmSimBoardJR576::CreateData()
{
    const uint32_t hitEvents = (Register(RegMaxHitCount) & 0x1FFFFF) / RecordsPerEvent;
    const uint32_t countEvents = Register(RegMaxEventCount) & 0xFFFFF;
    const bool memoryFull = (Register(RegExtMemControl) & 0x2000) != 0 || hitEvents < countEvents;
    const uint32_t events = std::min(memoryFull ? hitEvents : countEvents, MaxEvents);
    const uint32_t reason = memoryFull ? 2 : 1;
    const bool samples = (Register(RegCalibration) & 4) != 0;
    uint32_t* words = PrepareBuffer(static_cast<size_t>(events) * RecordsPerEvent + 1);
    for (uint32_t event = 0; event < events; ++event) {
        const int32_t first = event % 2 == 0 ? 1 : 2;
        for (int32_t record = 0; record < static_cast<int32_t>(RecordsPerEvent); ++record) {
            const DTmSimChannelTDC& channel = Channel(record == 0 ? 0 : first + 2 * (record - 1));
            *words++ = samples ? channel.CreateSample() : channel.CreateHit();
        }
    }
    *words = Trailer + reason;
    const uint32_t bytes = events * RecordsPerEvent * 4 + 4;
    uint32_t status = Register(RegExtMemStatus2);
    if (m_bankPending) {
        status &= ~NoBankReady;
        m_bankPending = false;
    }
    SetRegister(RegExtMemStatus2, (status & ~0x7FFFFFu) | (bytes & 0x7FFFFF));
    m_bankFull = true;
}
