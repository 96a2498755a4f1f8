#pragma once

#include "TRcAveragerCntrlLikeHQ896Base.h"

#include <array>
#include <cstdint>

// The processing control of the HQ896 design for segmented recording with
// gates, ping-pong and peak TDC: codes the gate, TDC and histogram settings,
// loads the users' gate lists, selects the processing code a processing
// start runs, and reads gated data, peak lists and histograms back.
class TRcAveragerCntrlLikeHQ896SSR : public TRcAveragerCntrlLikeHQ896Base
{
public:
    // Processing codes by histogram mode (row) and process type (column).
    static const int32_t g_valueProcessTypePP[2][5];

    TRcAveragerCntrlLikeHQ896SSR(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    int32_t GetDataSize(const TRcChanDesc& chanDesc, const MvReadParameters& params, int32_t* size) override;
    // Only "SSRTIMESTAMP…": the time stamp as a double at the start of
    // `value`.
    DDrStatus GetInfo(const char* key, void* value) override;
    DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                           const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq) override;
    void LoadPreviousSetup() override;
    // Gated data; the round robins, or a failed transfer's status.
    int32_t ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc& chanDesc, int32_t segment,
                         int32_t firstSample, int32_t count, void* data, TRcReadDataTimer& timer,
                         signed char kind) override;
    int32_t ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                         void* data) override;
    int32_t ReadTDCHisto(const TRcChanDesc& chanDesc, int32_t segment, int32_t firstSample, int32_t count,
                         void* data, TRcReadDataTimer& timer, signed char kind, bool histogram) override;
    int32_t ReadProcessData(int32_t count, void* data, bool raw) override;
    int32_t ReadSegDesc(const TRcChanDesc& chanDesc, int32_t firstSegment, int32_t nbrSegments,
                        MvSegmentDescriptorAvg* records) override;
    void ResetProcessType() override;
    // The status of the process codes and the raised mode; user gates that
    // did not reach the FPGAs are loaded by the next start instead.
    DDrStatus SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type, int32_t flags) override;

    // Writes the gate lists of the FPGAs with user gates when they changed
    // or must be reloaded; the status of the transfers.
    DDrStatus LoadUserGates(const TRcAveragerSetupHQxxx& avg);
    // Peak lists; the round robins, or a failed transfer's status.
    int32_t ReadTDCPeaksOnly(const TRcChanDesc& chanDesc, int32_t segment, int32_t firstSample, int32_t count,
                             void* data);

    int64_t GetGateDataSize(int32_t fpga) const { return gateDataSize[static_cast<size_t>(fpga)]; }
    int32_t GetActiveCode(int32_t fpga) const { return activeCode[static_cast<size_t>(fpga)]; }
    bool GetDataRead() const { return dataRead; }

private:
    static int32_t ProcessCode(int32_t histogramMode, int32_t type);
    // The address of sample `first` of segment `segment` in words of `bytes`.
    int64_t SampleAddress(int32_t segment, int32_t first, int32_t bytes) const;
    // Queues, on every FPGA, the output strobe of the gated memory, the port
    // mode and the address.
    void QueueGatedAccess(uint32_t portMode, int64_t address);
    // Reads `bytes` / 4 words from an FPGA's port; the round robins or a
    // failed transfer's status.
    int32_t ReadGated(int32_t fpga, int64_t bytes, void* data, TRcReadDataTimer* timer);

    using Words = std::array<uint32_t, MaxFpgas>;
    using Counts = std::array<int32_t, MaxFpgas>;

    int32_t roundRobins = 0;
    int32_t nbrSegments = 0;
    int32_t nbrSamples = 0;
    int32_t mode = 0;
    int32_t histogramMode = 0;
    bool dataRead = false;
    bool gatesToReload = true;
    bool modeRaised = false;
    Counts gateType{};
    Counts overlay{};
    Counts processCode{};
    Counts activeCode{};
    Words histogramWord{};
    std::array<int64_t, MaxFpgas> gateDataSize{-1, -1, -1, -1};
};
