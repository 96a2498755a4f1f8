#pragma once

#include "TRcBoardRead.h"

class TRcBoardZkbus3;
class TRcDescBoardA;

// The reader of the sync-bus-3 boards, whose board object itself reads the
// counts, the descriptors and the memory; the caches, the count rule and
// the simulated zeros are every memory reader's.
class TRcBoardReadPCIe : public TRcBoardRead
{
public:
    TRcBoardReadPCIe(TRcBoardZkbus3* board, const TRcDescBoardA* desc, UTlAttrList& list,
                     const UTlIniFile& iniFile);

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                     const TRcChanDesc& channel, int32_t* count) override;
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                      const MvReadDataMode& readMode, const MvReadType& readType) override;
    DDrStatus ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine, int32_t flags,
                          int32_t segment, TRcWformAddress& address) override;
    DDrStatus ReadDescSeq(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine, int32_t flags,
                          TRcSqnceAddress& address) override;
    // The board's ReadArray routes a read by the channel's loaded
    // controllers, not by a configuration.
    bool UsesChanConf() const override { return false; }
    DDrStatus ReadSingleSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                                const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                                MvReadType readType, int32_t flags, int32_t segment, int64_t firstSample,
                                int64_t nbrSamples, TRcWformAddress& address, void* data, uint32_t dataBytes,
                                int8_t** dataPointer, TRcReadDataTimer& timer) override;
    DDrStatus ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                               const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                               MvReadType readType, int32_t flags, uint32_t firstSegment,
                               uint32_t nbrSegments, TRcSqnceAddress& address, void* data, uint32_t dataBytes,
                               int8_t** dataPointer, TRcReadDataTimer& timer) override;

protected:
    TRcBoardZkbus3& GetBoard() const { return *m_board; }
    const TRcDescBoardA& GetBoardDesc() const { return *m_desc; }

private:
    const TRcDescBoardA* m_desc;
    TRcBoardZkbus3* m_board;
};
