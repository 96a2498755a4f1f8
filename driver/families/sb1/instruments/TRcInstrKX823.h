#pragma once

#include <array>
#include <memory>
#include <string>

#include "TRcInstrZkbus1.h"
#include "UTlAttrDoubleFunctionChan.h"
#include "UTlAttrLongFunctionChan.h"
#include "UTlAttrStringFunctionChan.h"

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
    // The attribute arrays take user channels 1 to this.
    static constexpr int32_t MaxUserChannels = 160;

    explicit TRcInstrKX823(const DDrInstrId& identifier);
    ~TRcInstrKX823() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                               bool internalStart) override;

    DDrStatus ReadFCounter(double* result);

    // Of the user channel's board, for its user configuration; nothing for a
    // channel the instrument does not have.
    int32_t GetLastCalTimeStamp(int32_t channel) const;
    const char* GetLastCalTimeStampString(int32_t channel) const;
    double GetLastCalTemperature(int32_t channel) const;

    // The frequency-counter entries of the C interface.
    static bool IsInstrKX823(const DDrInstr& instrument);
    static bool HasCounter(const DDrInstr& instrument);
    static DDrStatus ReadCounter(DDrInstr& instrument, double* result);

protected:
    std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc) override;

private:
    using LongAttr = UTlAttrLongFunctionChan<TRcInstrKX823>;
    using StringAttr = UTlAttrStringFunctionChan<TRcInstrKX823>;
    using DoubleAttr = UTlAttrDoubleFunctionChan<TRcInstrKX823>;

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
    void AddCalAttributes();
    void RemoveCalAttributes();

    std::array<std::unique_ptr<LongAttr>, MaxUserChannels> m_calTimeStamps;
    std::array<std::unique_ptr<StringAttr>, MaxUserChannels> m_calTimeStampStrings;
    std::array<std::unique_ptr<DoubleAttr>, MaxUserChannels> m_calTemperatures;
    // The texts the string attributes hand out, kept until the next read.
    mutable std::array<std::string, MaxUserChannels> m_calTimeStampTexts;
};
