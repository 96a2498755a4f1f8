#pragma once

#include "TRcBoardRead.h"

class DDrDevice;
class TRcBoard;
class TRcDesc;
class TRcDigitizerCntrlA;

// The reader of the boards whose memory is reached through a digitizer
// controller: the controller reads descriptors and counts, the board moves
// the samples. A simulated board's descriptors read as all zero.
class TRcBoardReadPCI : public TRcBoardRead
{
public:
    // A board without digitizer passes no controller.
    TRcBoardReadPCI(DDrDevice* device, TRcBoard* board, const TRcDesc* desc, TRcDigitizerCntrlA* digitizer,
                    UTlAttrList& list, const UTlIniFile& iniFile);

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

private:
    TRcDigitizerCntrlA* m_digitizer;
    DDrDevice* m_device;
    const TRcDesc* m_desc;
    TRcBoard* m_board;
};
