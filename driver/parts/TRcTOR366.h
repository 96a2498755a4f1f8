#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "TRcDescBoardA.h"
#include "TRcFollowedStamps.h"
#include "TRcTbSetup.h"

#include <array>
#include <cstdint>
#include <vector>
#include <memory>

class DDrDevice;
class HW_Control;
class HW_RegisterA;
class TRcAcqSetup;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcBoardReadOptions;
class TRcChannelSetup;
class TRcDesc;
class TRcInstrStateMachine;
class TRcLUVSetup;

// One TOR366, the first-generation acquisition-memory controller of the
// sync-bus-1 boards: it takes one converter's data into segments of the
// acquisition memory around the trigger and keeps a descriptor per segment
// (stop position, time counter, sparsing phase, TDC value). This driver
// computes every register value of a new setup, prepares the readout of
// waveforms and descriptors, turns descriptors into trigger positions and
// time stamps, gives raw access to the chip's memories, locks the
// acquisition and clears the memory. Immediate accesses go through the
// board's direct list; readout preparations are queued there for the caller
// to send.
class TRcTOR366
{
public:
    // The read formats of PrepareForDataReadout.
    using MemoryReadFormat = int32_t;
    enum Register : int32_t
    {
        RegReset = 0,
        RegControl1,
        RegControl2,
        RegControl3,
        RegSegmentNumber,
        RegSegmentDepth,
        RegDepthCounter,
        RegMainMemoryStart,
        RegMainMemoryCurrent,
        RegMainMemoryRawData,
        RegMainMemoryFormattedData,
        RegSegmentMemoryData,
        RegPreTrigger,
        RegPostTrigger,
        RegTDCValue,
        RegDirectDemuxPort,
        RegDirectFastIOWrite,
        RegVersionNumber,
        NbrChipRegisters,
    };

    static constexpr int32_t BaseAddress = 1024;
    static constexpr int32_t ChipStride = 64;
    static constexpr int32_t FormattedPortAddress = 0x624;
    static constexpr int32_t InternalMemoryWords = 32768;
    static constexpr int32_t ExternalMemoryWords = 0x4000000;
    static constexpr int32_t SegmentMemoryWords = 8192;
    static constexpr int32_t LockWord = 702;
    static constexpr int32_t LockAddress = 8188;
    static constexpr uint32_t NoValidTrigger = 0x80000000;
    static constexpr uint32_t ExternalMemoryControl1 = 0x300020;

    TRcTOR366(const TRcDesc& desc, HW_Control* control, int32_t chanNbr, int32_t digitizer,
              int32_t chipIndex);
    TRcTOR366(const TRcTOR366&) = delete;
    TRcTOR366& operator=(const TRcTOR366&) = delete;
    ~TRcTOR366();

    void AddToLoadLists(HW_Control* control);
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                         const TRcAcqSetup& acq, const TRcBoardDelay& delay);
    void ConfigureForSetupReload();
    void ForcedTriggerSet();
    // Control1 to Control3 for 1 to 3, else 0.
    uint32_t GetTORCtrl(int32_t index) const;
    int32_t GetFormattedPortAddress() const { return FormattedPortAddress; }
    int32_t NbrBytesInSegmentImage(int32_t segments) const;
    // The word position of a depth-counter value within its segment.
    int32_t TranslateCounterToAddress(int64_t counter) const;

    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown);
    // The four descriptor words of a segment and the depth counter at its
    // stop; the status of the accesses.
    DDrStatus GetDescriptor(int32_t segment, int32_t* counter, uint32_t* words);
    void PrepareForStopAddress(int32_t segment);
    // Flags bit 0 leaves the TDC value out of the position.
    void ExtractTriggerPntB(int32_t flags, const uint32_t* words, int32_t counter, int64_t* horPos,
                            double* fraction) const;
    // The counter's upper bits are followed from segment to segment in the
    // order of the segments: a segment read again below the last one
    // followed takes the wraps of its own time.
    void ExtractTimeStamp(int32_t segment, const uint32_t* words, int32_t* low, int32_t* high);
    // A new setup or a reload starts the time stamps' run of segments afresh.
    void StartRunOfSegments();
    DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                          int32_t* timeStampHi);
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                          double* fraction, int32_t* timeStampLo, int32_t* timeStampHi);
    int32_t ReadSparSvValue(int32_t segment);
    int32_t ReadTDCValue(int32_t segment);
    // Queues the readout of a segment from a sample; returns the bytes to
    // skip at the start of the data.
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, int32_t segment, int64_t firstSample,
                                  MemoryReadFormat format);
    // Space 0 the internal main memory, 1 the external memory, 2 the segment
    // memory; addresses and counts in 32-bit words.
    DDrStatus InternalDeviceIO(int32_t address, uint32_t count, int32_t* values, int32_t write,
                               int32_t space);
    DDrStatus AcqLock();
    DDrStatus AcqUnlock();
    bool AcqIsLocked();
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth);
    DDrStatus WriteBlockToMemory(DDrDevice* device, uint32_t address, uint32_t value, uint32_t count);

    int32_t ExtractSparsingFactor() const;
    int32_t ExtractTDC(uint32_t word3) const;
    static int32_t ExtractSparSv(uint32_t word2) { return static_cast<int32_t>(word2 & 0x3FFFFFFF); }

    static bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode, const TRcDescBoardA::AcqModeFlag& flag,
                                  const TRcDesc& desc);
    static void RealNbrSamples(uint64_t nomSamples, double sampInterval, int32_t acqGroup, int32_t unused,
                               double delay, const TRcTbSetup::MemoryUsage& usage, uint64_t* nbrGroup,
                               uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                               uint64_t* maxNomSamples);

    HW_RegisterA& GetRegister(Register reg) const { return *m_registers[static_cast<size_t>(reg)]; }
    // Null on every chip but the first.
    HW_RegisterA* GetFormattedPort() const { return m_formattedPort.get(); }
    bool IsConfigured() const { return m_configured; }
    int32_t GetSegDepth() const { return m_segDepth; }
    int32_t GetAcqGroup() const { return m_acqGroup; }
    int32_t GetTorsPerSignal() const { return m_torsPerSignal; }
    int32_t GetSparsing() const { return m_sparsing; }
    int64_t GetTsPeriodPs() const { return m_tsPeriodPs; }
    int64_t GetTsFinePs() const { return m_tsFinePs; }

private:
    // Whether the segment memory reads as locked; the read's status.
    DDrStatus ReadLock(bool* locked);
    uint32_t CodeControl1(const TRcTbSetup& tb, const TRcBoardConfA& conf, const TRcAcqSetup& acq,
                          int32_t position) const;
    uint32_t CodeControl2(const TRcBoardConfA& conf, const TRcAcqSetup& acq, int32_t position,
                          bool busTest) const;
    uint32_t CodeControl3(const TRcBoardConfA& conf, int32_t position, bool busTest) const;
    void Queue(Register reg, uint32_t value);
    void QueueRead(Register reg, uint32_t count);
    // The "Segment Depth" word of the setup: the depth 1067008 is written
    // as 0.
    uint32_t SegmentDepthWord() const;
    // The segment area of the memory in samples; 0 before a setup.
    int64_t SegmentSamples() const { return static_cast<int64_t>(m_acqGroup) * m_segDepth; }
    void ReadSeqWords(DDrDevice* device, uint32_t count, uint32_t* words, DDrStatus& status);
    // A memory access: the registers pointed at the memory, read into read
    // first, then the words moved; readBack tells whether the module
    // answered the read.
    DDrStatus AccessMemory(std::vector<uint32_t>& read, int32_t address, uint32_t count, int32_t* values,
                           int32_t write, int32_t space, bool& readBack);
    // The registers an access pointed at the memory, back as it read them.
    DDrStatus PointBack(const std::vector<uint32_t>& read, int32_t space, bool readBack);

    HW_Control* m_control;
    const TRcDesc* m_desc;
    bool m_configured = false;
    int32_t m_bytesPerSample;
    int32_t m_readBytesPerSample;
    int32_t m_chanNbr;
    int32_t m_chipIndex;
    int32_t m_torsPerSignal = 1;
    int32_t m_posInSignal = 0;
    bool m_invertDataOrder = false;
    int32_t m_nbrAcqSegments = -1;
    uint32_t m_control1 = 0;
    uint32_t m_control2 = 0;
    uint32_t m_control3 = 0;
    uint32_t m_segNumberWord = 0;
    int32_t m_segDepth = 0;
    int32_t m_acqGroup = 0;
    int32_t m_sparsing = 1;
    double m_trigDelay = 0.0;
    double m_sampInterval = 0.0;
    double m_boardDelay = 0.0;
    bool m_externalMemory = false;
    bool m_useTDC = false;
    bool m_noTriggerPos = false;
    int32_t m_adcPipeline = 3;
    int64_t m_tsPeriodPs = 0;
    int64_t m_tsFinePs = 0;
    double m_tdcBinTime = 0.0;
    int32_t m_sparserMask = 7;
    bool m_fineDemux = false;
    bool m_typeFour = false;
    int32_t m_lastCoarse = 0;
    int64_t m_coarseWraps = 0;
    int32_t m_lastCoarseSegment = 0;
    TRcFollowedStamps m_followedStamps;
    std::array<std::unique_ptr<HW_RegisterA>, NbrChipRegisters> m_registers;
    std::unique_ptr<HW_RegisterA> m_formattedPort;
};
