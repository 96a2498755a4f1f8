#pragma once

#include <memory>

#include "TRcCalChannelAttributes.h"
#include "TRcInstrZkbus1.h"

class TRcBoardKX823;
class TRcChanDesc;
class TRcFCounterSetup;

// The digitizer instrument of the KX823 boards (board type -6): the
// sync-bus-1 instrument with the KX826 or KX396 board configuration, the
// frequency counter of a master that has one, and per user channel the
// time stamp, its text and the temperature of the channel's last
// calibration as read-only attributes. The averager and generator
// instruments of the family derive from it.
class TRcInstrKX823 : public TRcInstrZkbus1
{
public:
    explicit TRcInstrKX823(const DDrInstrId& identifier);
    ~TRcInstrKX823() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                               bool internalStart) override;

    DDrStatus ReadFCounter(double* result);

    // The frequency-counter entries of the C interface.
    static bool IsInstrKX823(const DDrInstr& instrument);
    static bool HasCounter(const DDrInstr& instrument);
    static DDrStatus ReadCounter(DDrInstr& instrument, double* result);

protected:
    std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc) override;

private:
    // The counter's setups, the master and the signal channel.
    struct CounterParts
    {
        TRcInstrSetup* setup;
        const TRcFCounterSetup* counter;
        TRcBoardKX823* master;
        const TRcChanDesc* channel;
    };

    CounterParts FindCounterParts() const;
    DDrStatus StartFCounter();

    TRcCalChannelAttributes m_calAttributes;
};
