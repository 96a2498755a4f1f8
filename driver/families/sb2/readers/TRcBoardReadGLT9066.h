#pragma once

#include "TRcBoardReadPCI.h"

#include <cstdint>

class TRcBoardGLT9066;
class TRcBoardReadOptions;
class HW_RegisterA;

// The reader of the GLT9066 FPGA memories: in the "FpgaInternal" mode the
// processing FPGA's internal memory, in the "FpgaDDr2" mode the DDR2 memory
// behind the communication FPGA, one segment (in two parts when it wraps
// around the end of its image) or a sequence. It keeps nothing between
// reads.
class TRcBoardReadGLT9066 : public TRcBoardReadPCI
{
public:
    // The processing FPGA's buffer selector of internal channel 0.
    static constexpr uint32_t FirstChannelBufferId = 128;

    // A board of another class leaves the reader without a board: every
    // read then fails.
    TRcBoardReadGLT9066(DDrDevice* device, TRcBoard* board, const TRcDesc* desc,
                        TRcDigitizerCntrlA* digitizer, UTlAttrList& list, const UTlIniFile& iniFile);
    ~TRcBoardReadGLT9066() override;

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

    DDrStatus ReadDataStdDDr2(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                              const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                              MvReadType readType, int32_t flags, int32_t segment, int64_t firstSample,
                              int64_t nbrSamples, TRcWformAddress& address, void* data, uint32_t dataBytes,
                              int8_t** dataPointer, TRcReadDataTimer& timer);
    DDrStatus ReadDataInt(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                          const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                          MvReadType readType, int32_t flags, int32_t segment, int64_t firstSample,
                          int64_t nbrSamples, TRcWformAddress& address, void* data, uint32_t dataBytes,
                          int8_t** dataPointer, TRcReadDataTimer& timer);
    DDrStatus ReadDataSeqDDr2(const TRcInstrSetup& setup, const TRcInstrStateMachine& stateMachine,
                              const TRcChanDesc& channel, const TRcChanConf& conf, MvReadDataMode readMode,
                              MvReadType readType, int32_t flags, uint32_t firstSegment, uint32_t nbrSegments,
                              TRcSqnceAddress& address, void* data, uint32_t dataBytes, int8_t** dataPointer,
                              TRcReadDataTimer& timer);

private:
    // The read options from the given port register: the flags and the
    // device's DMA permission; false without the register.
    bool MakeOptions(int32_t flags, const HW_RegisterA* port, TRcBoardReadOptions& options) const;

    TRcBoardGLT9066* m_board;
};
