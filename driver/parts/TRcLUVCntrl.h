#pragma once

#include "DDrSettlingTime.h"
#include "MvPath.h"
#include "TRcDescBoardA.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32BitWO;
class TRcBoardConfA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescChanA;
class TRcLUVSetup;
class TRcTbSetup;

// The path selector that routes a board's analog channels to its ADCs (the
// LUV361 chip, on boards that carry it), and the routing it describes on
// every board: which channel an ADC digitizes, which ADCs and digitizers
// serve a channel. The selector's word comes from a fixed table indexed by
// the board's channel-combination code and the path; a combination or a
// path without a table entry routes nothing (no source, channel -1, word 0).
class TRcLUVCntrl
{
public:
    static constexpr int32_t SelectorAddress = 0xB00;
    static constexpr uint32_t NoSourceWord = 0x00FF0000;
    static constexpr int32_t NbrEntries = 30;
    static constexpr int32_t MaxAdcs = 8;

    TRcLUVCntrl(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDescBase, HW_Control* control);
    TRcLUVCntrl(const TRcLUVCntrl&) = delete;
    TRcLUVCntrl& operator=(const TRcLUVCntrl&) = delete;
    ~TRcLUVCntrl();

    // Takes the setup's path and requests the selector's word; while a
    // calibration drives the converters from a generator the selector
    // routes no source.
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcTbSetup& tb,
                                         const TRcChannelSetup& channel, const TRcBoardConfA& conf);
    // The word of the path last configured; on combination 15 the input
    // selection of the channel setup chooses.
    uint32_t CodeLUVConfiguration(const TRcChannelSetup& channel) const;
    void AddToLoadLists(HW_Control* control);
    // The internal channel an ADC digitizes in a path, -1 for none.
    static int32_t GetChannelFromADC(const TRcDescBoardA& boardDesc, MvPath path, int32_t adc);
    int32_t GetChannelFromADC(int32_t adc) const;
    int32_t GetChannelFromDigitizerNbr(int32_t digitizer) const;
    // The ADCs (up to 8) that digitize the channel.
    static void GetADCNbrs(const TRcChanDesc& chanDesc, const TRcDescBoardA& boardDesc, MvPath path,
                           int32_t* count, int32_t* adcs);
    // The digitizers loaded with the channel: the count of all of them, and
    // the first ones in the array as far as its size reaches (a null array
    // takes none).
    static void GetLoadedDigitizerNbrs(const TRcDescBoardA& boardDesc, MvPath path,
                                       const TRcChanDesc& chanDesc, int32_t* count, int32_t* digitizers,
                                       int32_t size);
    // Every readout asks: the answer of the last question is kept with all
    // it depends on (the descriptor's routing values, the path, the
    // channel) and given again while none of them has changed.
    void GetLoadedDigitizerNbrs(const TRcChanDesc& chanDesc, int32_t* count, int32_t* digitizers,
                                int32_t size) const;
    // The channel an ADC reads under a selector word.
    static int32_t ComputeReadChannel(TRcDescBoardA::Combination combination, int32_t adc, uint32_t word);

    MvPath GetPath() const { return m_path; }
    bool HasSelector() const { return m_selectorReg != nullptr; }

private:
    // The routing inputs of one channel's loaded digitizers and the answer;
    // answers of more digitizers than it holds are not kept.
    struct LoadedDigitizers
    {
        std::array<int32_t, 7> key{};
        int32_t count = -1;
        std::array<int32_t, MaxAdcs> digitizers{};
    };

    const TRcDescBoardA* m_boardDesc;
    bool m_hasCalSignalInFe;
    MvPath m_path = -1;
    std::unique_ptr<HW_Reg32BitWO> m_selectorReg;
    mutable LoadedDigitizers m_loaded;
};
