#pragma once

#include "TRcBoardKX823.h"

#include <memory>

class TRcAveragerCntrlA;
class TRcAveragerCntrlLikeHQ896SSR;
class TRcBoardReadHQxxx;

// The board of the HQxxx averagers: a KX823 board whose FPGAs carry an
// averaging and signal-processing engine. Besides the digitizer parts it
// makes an averager control for the averaging modes and, on the HQ896
// design, a processing control for segmented recording, ping-pong and peak
// TDC; its reader routes the averager modes' reads to them.
//
// A descriptor without averager memory, or with an averager variant the
// board does not know, gives no averager control: loads leave the averager
// alone and the reads and processing starts that need it answer
// MORVANE_ERROR_NOT_SUPPORTED.
class TRcBoardHQxxx : public TRcBoardKX823
{
public:
    // The averager designs of the descriptor's averager variant.
    static constexpr int32_t AvgVariantStd = 0;
    static constexpr int32_t AvgVariantPingPong = 1;
    static constexpr int32_t AvgVariantHQ896 = 2;
    // The channel combination of the HQ896 design, whatever its variant.
    static constexpr int32_t CombinationHQ896 = 6;

    TRcBoardHQxxx(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~TRcBoardHQxxx() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    // Names beginning with "SSR" (any case) are the processing control's; the
    // 32-bit value is zeroed first.
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    // The averager reader, whatever the mode.
    TRcBoardRead* GetBoardReadP(const TRcAcqSetup* acq) override;
    DDrStatus LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                       const TRcBoardDelay* delay, AfterLoadType* afterLoad) override;
    DDrStatus ResetTimeStamps() override;

    // The control of the setup's acquisition mode (current value, or the
    // one of the given status): the processing control for ping-pong, SSR
    // and peak TDC when the board has one, else the averager control; null
    // when the board has neither.
    TRcAveragerCntrlA* GetAvgCntrlP(const TRcAcqSetup& acq,
                                    UTlVar::Status status = UTlVar::Status::Coherent) const;
    TRcBoardReadHQxxx* GetBoardReadHQxxx() const { return m_avgReader.get(); }
    TRcAveragerCntrlA* GetAveragerCntrl() const { return m_averager.get(); }
    TRcAveragerCntrlLikeHQ896SSR* GetProcessingCntrl() const { return m_processing.get(); }

protected:
    void LoadPreviousProcessingSetup(const TRcAcqSetup& acq) override;

private:
    void MakeAveragerControls();

    std::unique_ptr<TRcBoardReadHQxxx> m_avgReader;
    std::unique_ptr<TRcAveragerCntrlA> m_averager;
    std::unique_ptr<TRcAveragerCntrlLikeHQ896SSR> m_processing;
};
