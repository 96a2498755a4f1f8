#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>

class DDrFpgaFirmwareGeneric;
class HW_Control;
class HW_Reg32Bit;
class TRcAcqSetup;
class TRcAveragerSetupHQxxx;
class TRcBoardZkbus1;
class TRcChanDesc;
class TRcDesc;
class TRcLUVSetup;
class TRcReadDataTimer;
class TRcTbSetupDiscrete;
struct MvReadParameters;
struct MvSegmentDescriptorAvg;

// The driver of an averager board's processing FPGAs (one, two or four
// between the converters and the host): it turns the averager setup into
// FPGA register values, starts and stops the processing modes, and reads
// averaged waveforms, segment descriptors and peak lists back through the
// FPGAs' data ports. Every register access goes through the board's direct
// register list.
//
// A board whose descriptor names no processing FPGA, or whose FPGAs lack
// the generic firmware model, writes nothing; its reads answer
// MORVANE_ERROR_NOT_SUPPORTED. Reads answer a failed transfer's status (a
// negative value, which no count is) in place of their result.
class TRcAveragerCntrlA
{
public:
    // The current averaging position a trigger read may report.
    struct CurAvgPos
    {
        int32_t waveform = 0;
        int32_t segment = 0;
        int32_t roundRobin = 0;
    };

    static constexpr int32_t MaxFpgas = 4;

    explicit TRcAveragerCntrlA(TRcBoardZkbus1* board);
    virtual ~TRcAveragerCntrlA();
    TRcAveragerCntrlA(const TRcAveragerCntrlA&) = delete;
    TRcAveragerCntrlA& operator=(const TRcAveragerCntrlA&) = delete;

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual int32_t GetDataSize(const TRcChanDesc& chanDesc, const MvReadParameters& params,
                                int32_t* size) = 0;
    virtual DDrStatus GetInfo(const char* key, void* value) = 0;
    // The status of the writes of the setup.
    virtual DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                                   const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq) = 0;
    virtual void LoadPreviousSetup() = 0;
    virtual int32_t ReadAvgTriggers(const TRcAveragerSetupHQxxx& avg, const TRcChanDesc& chanDesc,
                                    int64_t* triggers, CurAvgPos* position) = 0;
    virtual int32_t ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc& chanDesc, int32_t segment,
                                 int32_t firstSample, int32_t count, void* data, TRcReadDataTimer& timer,
                                 signed char kind) = 0;
    virtual int32_t ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                                 void* data) = 0;
    virtual int32_t ReadTDCHisto(const TRcChanDesc& chanDesc, int32_t a, int32_t b, int32_t c, void* data,
                                 TRcReadDataTimer& timer, signed char kind, bool flag) = 0;
    virtual int32_t ReadProcessData(int32_t count, void* data, bool raw) = 0;
    virtual int32_t ReadSegDesc(const TRcChanDesc& chanDesc, int32_t firstSegment, int32_t nbrSegments,
                                MvSegmentDescriptorAvg* records) = 0;
    virtual void ResetProcessType() = 0;
    virtual DDrStatus ResetTimeStamps() = 0;
    // The status of the writes: a processing whose type the FPGAs did not
    // take is not to be started.
    virtual DDrStatus SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type, int32_t mode) = 0;

    // The firmware model of processing FPGA i, or null when the board has
    // no such FPGA or its firmware is of another kind.
    DDrFpgaFirmwareGeneric* AvgFPGA(int32_t i) const;

protected:
    TRcBoardZkbus1* board;
};
