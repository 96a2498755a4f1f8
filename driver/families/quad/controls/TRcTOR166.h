#pragma once

#include "DDrStatus.h"
#include "MvReadTypes.h"
#include "TOR166Descriptor.h"
#include "TRcDescBoardA.h"
#include "TRcFollowedStamps.h"
#include "TRcPart.h"
#include "TRcTOR166ConfigA.h"
#include "TRcTbSetup.h"
#include "UTlAttrLong.h"
#include "UTlAttrStringFunction.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DDrDesc;
class DDrDevice;
class HW_Control;
class HW_RegisterA;
class TRcAcqSetup;
class TRcBoardReadOptions;
class TRcChanDesc;
class TRcFpgaFirmwareBrisa;
class TRcInstrStateMachine;
class TRcLUVSetup;
class TRcTOR166AdcPort;
class TRcTimebaseCntrlBrisa;
class UTlAttrCoherentDouble;
class UTlAttrList;
class UTlIniFile;
struct MvTOR166CaptureMarginInfo;

// The TOR166 acquisition and memory controller inside the FPGA of the
// Brisa boards: it writes the ADC ports' streams as segments into its
// internal memory of 512 lines (a line is eight 32-bit words) or into the
// external DDR2 memory, with one descriptor per segment, and hands memory
// and descriptors back through the firmware's indirect buffers. This part
// names and owns the controller's registers, codes its full configuration
// into the caller's list, prepares read-outs, turns descriptors into trigger
// points and time stamps, reads the TDC histogram and serves the controller's
// memory zones.
class TRcTOR166 : public TRcPart
{
public:
    enum Register : int32_t
    {
        AdcPortControl = 0,
        AdcPortStatus,
        StreamSparsing,
        StreamMode,
        SegmentBase,
        MemoryReadCurrentAddr,
        MemoryWriteCurrentAddr,
        DescriptorFirstAddrAcq,
        DescriptorCurrentAddr,
        SegmentDepth,
        SegmentReadCurrentDepth,
        SegmentWriteCurrentDepth,
        SegmentNumber,
        PreTriggerCounter,
        PostTriggerCounter,
        TemporaryDescriptor1,
        TemporaryDescriptor2,
        TemporaryDescriptor3,
        TemporaryDescriptor4,
        TemporaryDescriptor5,
        Version,
        CPortDataAccess,
        CPortWriteFormat,
        TrigControl1,
        TrigStatus1,
        TrigControl2,
        TrigStatus2,
        TriggerAlign0,
        TriggerAlign7 = TriggerAlign0 + 7,
        ReadDataSetting,
        AcqControl,
        MainCommand,
        NbrRegisters
    };

    static constexpr int32_t MaxIndex = 3;
    static constexpr int32_t MaxAdcPorts = 8;
    static constexpr int32_t IntMemLines = 512;
    static constexpr int32_t WordsPerLine = 8;
    static constexpr int32_t ExtMemWords = 0x4000000;
    static constexpr uint32_t DescriptorBuffer = 1;
    static constexpr uint32_t HistogramBuffer = 33;
    static constexpr uint32_t CaptureFifoBuffer = 16;

    TRcTOR166(DDrPartList& parts, UTlAttrList& attributes, const UTlIniFile& ini,
              const TRcDescBoardA& boardDesc, const DDrDesc& moduleDesc, HW_Control* control,
              TRcTimebaseCntrlBrisa* timebase, TRcFpgaFirmwareBrisa* firmware, int32_t index,
              int32_t nbrAdcPorts);
    ~TRcTOR166() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    // An acquisition group of 0 or less counts as 1; a sampling time that
    // is not positive reserves the minimum of 32 extra samples.
    static void RealNbrSamples(uint64_t nomSamples, double sampTime, int32_t acqGroup, int32_t nbrBanks,
                               int32_t nbSegments, double maxInterChannelDelay, const TRcDescBoardA& desc,
                               const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroup,
                               uint64_t* realNbrSamples, uint64_t* nbrStopGrp, uint64_t* nbrReservedGrp,
                               uint64_t* maxNomSamples);
    static void CalcPrePostTrigger(const TRcTbSetup& tbSetup, const TRcLUVSetup& luvSetup,
                                   const TRcAcqSetup& acqSetup, const TRcDescBoardA& desc,
                                   const UTlAttrCoherentDouble& softDeltaDelay, int64_t& preTrig,
                                   int64_t& postTrig, uint64_t& nbrGroup);
    static uint64_t NbrIntSamplesPerChan(const TRcDescBoardA& desc);
    static int32_t MaxNbrIntSegments() { return 1; }
    int64_t NbrBytesInSegmentImage(int32_t withDataBits) const;
    int32_t ReadNbrAcquiredSegments(bool first, bool second) const { return !first && !second ? 1 : 0; }

    DDrStatus DataReadout(HW_ListExec& list, const TRcBoardReadOptions& options, uint32_t segment,
                          int64_t startSample, MvReadType type, MvReadDataMode mode, const TRcChanDesc& chan,
                          uint64_t* lineSampleAddr, int32_t* offsetInBlock);
    DDrStatus GetDescriptorFullDigitizer(int32_t segment, TOR166Descriptor* descriptor);
    DDrStatus GetDescriptorSimpleDigitizer(int32_t segment, TOR166Descriptor* descriptor);
    DDrStatus ReadDescStd(int32_t segment, bool startOnTrig, const TRcInstrStateMachine& stateMachine,
                          int32_t readFlags, int64_t* trigPoint, double* horPos, int32_t* tsLow,
                          int32_t* tsHigh);
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool startOnTrig,
                          const TRcInstrStateMachine& stateMachine, int32_t readFlags, int64_t* trigPoint,
                          double* horPos, int32_t* tsLow, int32_t* tsHigh);
    // Before the first full configuration (no segment size or sampling
    // interval) the trigger point and position are 0 and the time stamp is
    // not corrected.
    void ExtractTriggerPnt(const TOR166Descriptor* descriptor, const TRcInstrStateMachine& stateMachine,
                           int32_t readFlags, int32_t segment, int64_t* trigPoint, double* horPos,
                           int32_t* tsLow, int32_t* tsHigh);
    DDrStatus ReadTimestamp(int32_t segment, double* horPos, int32_t* tsLow, int32_t* tsHigh);
    DDrStatus ResetTimeStamps(HW_ListExec& list);

    void ForcedTriggerSet(HW_ListExec& list);
    static void ForcedGenTriggerSet() {}
    // Bits 16-29 of TrigStatus1 while its bit 31 is set, else -1.
    int32_t ReadTDCValue(int32_t) const;
    // Reads nbrBytes / 4 words of the histogram buffer, least significant
    // byte first, once the controller says the histogram is complete.
    DDrStatus ReadTDCHistogramHardware(int8_t* buffer, uint32_t nbrBytes);
    DDrStatus ResyncTrigger();
    void ConfigureForAdcPortReset(HW_ListExec& list);

    // The three ADC-port calibrations; each builds and executes its own
    // lists and answers MORVANE_ERROR_TOR_ADC_ADJUSTMENT when it does not
    // complete or its result bit stays clear (never on a simulated device).
    DDrStatus CalibrateWindowCapture();
    DDrStatus CalibrateWordAlignment();
    DDrStatus CalibrateChannelAlignment();
    // Polls "ADC Port Status" (into status) until the calibration completes,
    // then reads every port's alignment and delay status.
    DDrStatus WaitForAdcPortCalEnd(HW_ListExec& list, uint32_t& status, int32_t waitUs);
    // Moves every port's delays tap by tap down, then up, until the captured
    // ramp breaks, records where in the margins (8 ports x 2 directions) and
    // restores the delays. calPoints (8 ports x 9 lines) may be null.
    DDrStatus TestAdcCaptureWindow(int32_t (*calPoints)[9], MvTOR166CaptureMarginInfo (*margins)[2]);

    DDrStatus InternalDeviceIO(int32_t offset, uint32_t nbrWords, int32_t* buffer, int32_t direction,
                               int32_t zone);
    DDrStatus MemoryRead(bool, int32_t line, uint32_t nbrWords, bool external, bool restore, int32_t* buffer);
    DDrStatus MemoryWrite(int32_t, uint32_t, bool, const int32_t*) const;
    DDrStatus ResetMemory(DDrDevice* device, int32_t extWords);
    DDrStatus WriteBlockToMemory(DDrDevice* device, uint32_t address, uint32_t value, uint32_t nbrWords);

    int32_t GetDescAddress(int32_t segment) const;
    DDrStatus GoToNextBank();
    // The reads that follow take the segments of a new bank: the time stamps
    // are followed again from segment 0.
    void FollowNextBank() { StartRunOfSegments(); }
    void SetDMA64Bits(bool, bool, bool value) { m_dma64Bits = value; }
    void GetStartOnTrigDataAddress(int32_t segment, bool startOnTrig, bool, int32_t, int64_t* addr,
                                   double* horPos, int32_t* tsLow, int32_t* tsHigh) const;
    static void GetBytesEnabled(int32_t nbrChannels, int32_t channel, bool swap, bool alt, int32_t& shift,
                                int32_t& mask, int32_t, int32_t);

    const char* GetStatusString() const;
    const char* GetConfigString() const;

    HW_RegisterA& GetRegister(Register reg) const { return *m_registers[static_cast<size_t>(reg)]; }
    // Controller 0 only; null on the others.
    HW_RegisterA* GetMultiTorFormatted() const { return m_multiTorFormatted.get(); }
    HW_RegisterA* GetMultiTorMainCommand() const { return m_multiTorMainCommand.get(); }
    TRcTOR166AdcPort& GetAdcPort(int32_t port) const { return *m_ports[static_cast<size_t>(port)]; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetNbrAdcPorts() const { return m_nbrAdcPorts.Get(); }
    int32_t GetAcqGroup() const { return m_acqGroup; }
    uint32_t GetSegmentDepth() const { return m_segmentDepth; }
    int32_t GetNbrSegments() const { return m_nbrSegments; }
    int32_t GetNbrBanks() const { return m_nbrBanks; }
    int32_t GetCurrentBank() const { return m_currentBank; }
    int32_t GetDescFirstAddr() const { return m_descFirstAddr; }
    uint64_t GetExtMemDepth() const { return m_extMemDepth; }
    int64_t GetTStampPeriodPs() const { return m_tStampPeriodPs; }
    int32_t GetTsWrapCount() const { return m_tsWrapCount; }
    bool IsSimpleDigitizer() const { return m_simpleDigitizer; }
    TRcTOR166ConfigA::Type GetConfigType() const { return m_config.GetType(); }

private:
    // A run of segments whose time stamps the wrap count follows starts
    // at segment 0.
    void StartRunOfSegments();
    void ConfigureDelayCorrection(HW_ListExec& list, double adcSampleRate);
    TRcTOR166ConfigA::Type ConfigKind(int32_t totPerSignal, int32_t perAdc) const;
    bool IsSimulated() const;
    void LogAdcPortFailure(uint32_t status) const;
    // Checks the prerequisite bits, starts the calibration and waits for
    // it; false when it never started.
    bool StartAdcPortCal(const std::string& name, const char* check, uint32_t prerequisites, uint32_t command,
                         uint32_t resultBit, uint32_t& status, DDrStatus& result);
    // One direction of the capture-window test; false when it ended
    // incomplete.
    bool TestCaptureDirection(int32_t direction, MvTOR166CaptureMarginInfo (*margins)[2],
                              std::vector<uint32_t>& fifo, DDrStatus& result);
    // Its steps, each counted in `steps` once the move went out, until every
    // port's ramp broke, the taps ran out or a request failed; false when it
    // ended incomplete.
    bool StepCaptureDirection(int32_t direction, MvTOR166CaptureMarginInfo (*margins)[2],
                              std::vector<uint32_t>& fifo, HW_ListExec& step, HW_ListExec& check,
                              uint32_t& status, int32_t& steps, DDrStatus& result);
    DDrStatus Execute(HW_ListExec& list) const;
    // The histogram read after TrigControl2 was kept, up to its restoring.
    DDrStatus ReadTDCHistogram(HW_ListExec& list, uint32_t previous, int8_t* buffer, uint32_t nbrBytes);
    // The memory read after the four registers were kept, up to their
    // restoring.
    DDrStatus ReadMemory(HW_ListExec& list, int32_t line, uint32_t nbrWords, bool external, int32_t* buffer);
    int64_t SegmentSamples() const { return static_cast<int64_t>(m_acqGroup) * m_segmentDepth; }

    HW_Control* m_control;
    const TRcDescBoardA& m_boardDesc;
    const DDrDesc& m_moduleDesc;
    TRcTimebaseCntrlBrisa* m_timebase;
    TRcFpgaFirmwareBrisa* m_firmware;
    UTlAttrList& m_attrList;
    int32_t m_index;
    std::string m_name;
    std::array<std::unique_ptr<HW_RegisterA>, NbrRegisters> m_registers;
    std::unique_ptr<HW_RegisterA> m_multiTorFormatted;
    std::unique_ptr<HW_RegisterA> m_multiTorMainCommand;
    std::vector<std::unique_ptr<TRcTOR166AdcPort>> m_ports;
    UTlAttrStringFunction<TRcTOR166> m_torStatusFunc;
    UTlAttrStringFunction<TRcTOR166> m_torConfigFunc;
    UTlAttrLong m_nbrAdcPorts;

    int32_t m_nbrSignalsPerTor = -1;
    int32_t m_acqGroup = 0;
    int32_t m_nbrSegments = -1;
    int32_t m_nbrBanks = 1;
    int32_t m_lastSegmentNbr = -2;
    int32_t m_currentBank = 0;
    uint32_t m_segmentDepth = 0;
    int32_t m_descFirstAddr = 0;
    int32_t m_intMemLines = IntMemLines;
    uint64_t m_extMemDepth = 0;
    bool m_extMemDescriptors = false;
    double m_delay = 0.0;
    double m_sampInterval = 0.0;
    double m_deltaDelayLong = 0.0;
    double m_deltaDelayShort = 0.0;
    double m_deltaDelayTotal = 0.0;
    int64_t m_tStampPeriodPs = 0;
    bool m_dma64Bits = false;
    int64_t m_lastTsHigh = -1;
    int32_t m_tsWrapCount = 0;
    // The last segment whose time stamp the wrap count followed: every
    // channel's read takes the descriptors of the one controller again, and
    // segments read again below it count no wrap. Each run of segments (a
    // setup, a reload for the next start, the next bank, a time-stamp reset)
    // starts at segment 0 again, or its first segments would never be
    // followed.
    uint32_t m_lastTsSegment = 0;
    TRcFollowedStamps m_followedStamps;
    bool m_simpleDigitizer;
    // Naming the configuration stores its name.
    mutable TRcTOR166ConfigA m_config;
};
