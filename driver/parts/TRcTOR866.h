#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvReadTypes.h"
#include "TRcBaseCntrl.h"
#include "TRcDescBoardA.h"
#include "TRcFollowedStamps.h"
#include "TRcTOR866ConfigA.h"
#include "TRcTbSetup.h"
#include "UTlAttrDouble.h"
#include "UTlAttrLong.h"
#include "UTlAttrStringFunction.h"
#include "UTlTimer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DDrDevice;
class HW_Control;
class HW_ListExec;
class HW_RegisterA;
class TRcAcqSetup;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcBoardReadOptions;
class TRcInstrStateMachine;
class TRcChannelSetup;
class TRcDesc;
class TRcLUVSetup;
class TRcTOR866LookUpTable;
class TRcTriggerSetup;
class TRcZkbusSetup;
class UTlAttrCoherentDouble;
class UTlAttrList;
class UTlIniFile;

// The segment descriptor the chip writes for every acquired segment: five
// little-endian words.
struct TOR866Descriptor
{
    std::array<uint32_t, 5> words{};

    uint32_t SDepth() const { return words[0] & 0x0FFFFFFF; }
    uint32_t SSegNb() const { return words[0] >> 28; }
    uint32_t SInDemux() const { return words[1] & 0xF; }
    uint32_t SMAddr() const { return words[1] >> 4; }
    uint32_t SSpars() const { return words[2] & 0x7FFFFFFF; }
    bool STrig() const { return (words[2] >> 31) != 0; }
    uint32_t SExtTDC() const { return words[3] & 0xFFFF; }
    uint32_t STimeStLow() const { return words[3] >> 16; }
    uint32_t STimeStHigh() const { return words[4]; }
};

// The descriptor of one generator segment, written to the chip word by
// word; the repetition count is split over words 1 and 2.
struct TOR866GEnDescriptor
{
    uint32_t LDepth = 0;
    bool LdDep = false;
    bool LdAdd = false;
    bool LdSpa = false;
    bool LdSet = false;
    uint32_t LCSpars = 0;
    uint32_t LNSeg = 0;
    uint32_t LMAddr = 0;
    uint32_t LYSet = 0;
    uint32_t LSpaDly = 0;
    uint32_t LSegm = 0;
    uint32_t LNTime = 0;

    std::array<uint32_t, 5> Words() const;
};

// What the trigger-point extraction takes from the port words of a set-up.
struct TOR866TriggerPntVars
{
    double wordOffset = 0.0;
    double pipe = 0.0;
    double muxFactorA = 1.0;
    double muxFactorB = 1.0;
    double muxFactor = 1.0;
    double extractionFactor = 1.0;
};

// The TOR866 acquisition-memory controller: one chip (0 to 3) of a board
// that buffers its converters' samples in an internal memory of 16384 blocks
// of five words or, when the board declares more memory, in an external DDR
// memory behind its D-port. It computes its registers from a setup, sizes
// acquisitions, decodes the segment descriptors into trigger points and
// time stamps and reads the memory; the part controllers own it and forward
// their operations to it.
class TRcTOR866
{
public:
    // 0, 1 or 2 selects the data word layout of a readout; other values
    // leave it as computed.
    using MemoryReadFormat = int32_t;

    static constexpr int32_t IntMemoryBlocks = 16384;
    static constexpr int32_t WordsPerBlock = 5;
    static constexpr int32_t LockMarkerAddress = (IntMemoryBlocks - 1) * WordsPerBlock;
    static constexpr uint32_t LockMarker = 702;
    static constexpr int32_t LookUpEntries = 1024;

    // Register offsets inside a chip's window.
    enum Register : int32_t
    {
        APortDataPlus = 0x00,
        YPort1DataPlusMinus = 0x44,
        CPortLookupAddr = 0x48,
        CPortLookupData = 0x4C,
        CPortDataAccess = 0x50,
        CPortDataMemorySize = 0x54,
        CPortDescriptorAccess = 0x58,
        DPortDirectAddr = 0x5C,
        DPortDirectData = 0x60,
        DPortClockTiming = 0x64,
        StatusRegister = 0x7C,
        ABPortPowerEnable = 0x80,
        ABPortSetting = 0x84,
        ABPortProcessing = 0x88,
        ABPortExtrSparsing = 0x8C,
        YPortPowerEnable = 0x90,
        YPortSetting = 0x94,
        YPortSparsing = 0x98,
        YPortIdleValue = 0x9C,
        CPortReadFormat = 0xA0,
        CPortWriteFormat = 0xA4,
        DPortSetting = 0xA8,
        MemReadStartAddr = 0xAC,
        MemWriteStartAddr = 0xB0,
        MemReadCurrentAddr = 0xB4,
        MemWriteCurrentAddr = 0xB8,
        DescFirstAddrAcq = 0xBC,
        DescFirstAddrGen = 0xC0,
        DescCurrentAddr = 0xC4,
        SegmentDepth = 0xC8,
        SegReadCurDepth = 0xCC,
        SegWriteCurDepth = 0xD0,
        SegmentNumber = 0xD4,
        SegWriteCurNumber = 0xD8,
        SegReadCurNumber = 0xDC,
        PreTrigCounter = 0xE0,
        PostTrigCounter = 0xE4,
        GPCounter1 = 0xE8,
        GPCounter2 = 0xEC,
        MainControlA = 0xF0,
        MainControlB = 0xF4,
        MainCommand = 0xF8,
        Identifier = 0xFC,
    };

    // The arguments that have no effect are kept for the part controllers'
    // call.
    TRcTOR866(UTlAttrList& attrList, const UTlIniFile& ini, const TRcDesc& desc, HW_Control* control,
              TRcBaseCntrl* baseCntrl, int32_t unused, int32_t chip, bool unusedFlag);
    TRcTOR866(const TRcTOR866&) = delete;
    TRcTOR866& operator=(const TRcTOR866&) = delete;
    ~TRcTOR866();

    // Load lists.
    void AddToDigLoadLists(HW_Control* control);
    void AddToGenLoadLists(HW_Control* control);
    void AddToCommonLoadLists(HW_Control* control);
    void AddGenOps(HW_Control* control);

    // Set-up.
    DDrSettlingTime ConfigureForInit(HW_ListExec& list);
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcZkbusSetup& zkbus, const TRcTbSetup& tb,
                                         const TRcBoardConfA& conf, const TRcTriggerSetup& trigger,
                                         const TRcAcqSetup& acq, const TRcBoardDelay& delay);
    void ConfigureForSetupReload();
    void ConfigureForReset(const TRcBaseCntrl::ResetType& type);

    // Sizing, for the board configurations and the board base.
    static DDrStatus RealNbrSamples(uint64_t nomSamples, double sampTime, int32_t acqGroup,
                                    int32_t nbSegments, int32_t nbrBanks, double maxInterChannelDelay,
                                    const TRcDesc& desc, const TRcTbSetup::MemoryUsage& memoryUsage,
                                    uint64_t* nbrGroupP, uint64_t* realNbrSamplesP, uint64_t* nbrStopGrpP,
                                    uint64_t* nbrReservedGrpP, uint64_t* maxNomSamplesP);
    static DDrStatus CalcPrePostTrigger(const TRcTbSetup& tb, const TRcLUVSetup& luv, const TRcAcqSetup& acq,
                                        const TRcDesc& desc, const UTlAttrCoherentDouble& trigDelay,
                                        int64_t* preTrigP, int64_t* postTrigP, uint64_t* nbrGroupsP);
    static bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode, const TRcDescBoardA::AcqModeFlag& flags,
                                  const TRcDesc& desc);
    // Samples per channel that the chips' internal memory holds: the
    // demultiplexing factor times the converters per channel times 16384.
    static uint64_t NbrIntSamplesPerChan(const TRcDesc& desc);
    // Segments the internal memory can hold.
    static int32_t MaxNbrIntSegments();

    void ExtractSparsingFactor(const TRcBoardConfA& conf);
    void CalculateTrigPointVars(uint32_t mainSetA, uint32_t abPortSetting, uint32_t abSparsing,
                                TOR866TriggerPntVars& vars);
    uint8_t GetTSClkPolValue(const TRcTbSetup& tb, const TRcZkbusSetup& zkbus,
                             const TRcBoardConfA& conf) const;

    void SetFirCoef(int32_t coef);
    void SetGEnIdleValue(int32_t value);
    uint32_t GetGEnIdleValue() const { return static_cast<uint32_t>(m_idleValue.Get()); }
    void SetDMA64Bits(bool on, bool dmaRead, bool bigEndian);
    const char* GetConfigString() const;
    uint32_t ChooseValueToWriteIn_DPortSet(uint32_t shadow, uint32_t override) const;
    // The generator control replaces the configuration at each set-up.
    void SetCurrentConfig(const TRcTOR866ConfigA& config) { m_config = config; }
    const TRcTOR866ConfigA& GetCurrentConfig() const { return m_config; }

    // Acquisition control.
    DDrStatus AcqLock();
    DDrStatus AcqUnlock();
    bool AcqIsLocked();
    void ForcedTriggerSet();
    void ForcedGenTriggerSet();
    void SetAcqStopBit();
    DDrStatus GoToNextBank();
    uint32_t ReadNbrAcquiredSegments(bool forceRead, bool noIncrement);

    // D-port.
    void FlushControllerDataIntoExtMemory();
    void WaitDDRMemoryBeforeAcq();
    void WaitDDRMemoryBeforeRead();
    void WaitDDRMemoryAfterRead();
    DDrStatus PortDWrite(int32_t addr, int32_t data);
    DDrStatus PortDRead(int32_t addr, uint32_t& data);
    DDrStatus PortDReset();
    DDrStatus PortDConversionEnabled(bool enabled);
    // Whether the D-port shadow lets the chip convert: the modes that feed
    // an FPGA keep it off.
    bool IsPortDConversionEnabled() const;

    // Descriptors.
    int64_t GetDescAddress(int32_t seg) const;
    DDrStatus GetDescriptor(int32_t seg, TOR866Descriptor* descriptor);
    DDrStatus WriteDescriptor(int32_t seg, const TOR866GEnDescriptor& descriptor);
    uint32_t GetTDCValueFromDescriptor(const TOR866Descriptor& descriptor) const;
    uint32_t ReadTDCValue(int32_t seg);
    // The trigger point of a segment; flags bit 0 leaves the TDC out.
    void ExtractTriggerPnt(const TOR866Descriptor* descriptor, const TRcInstrStateMachine& stateMachine,
                           int32_t flags, int32_t seg, int64_t* dataAddr, double* horPos, int32_t* tsLow,
                           int32_t* tsHigh);
    DDrStatus ReadDescStd(int32_t seg, bool useGroups, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* dataAddr, double* horPos, int32_t* tsLow, int32_t* tsHigh);
    // Arrays of nbrSeg elements; the descriptors come in one block through
    // the chip's data port.
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t nbrSeg, bool useGroups,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* dataAddr,
                          double* horPos, int32_t* tsLow, int32_t* tsHigh);
    void GetStartOnTrigDataAddress(int32_t seg, bool useGroups, bool acqStopped, int32_t flags, int64_t* addr,
                                   double* horPos, int32_t* tsLow, int32_t* tsHigh) const;

    // Readout.
    // A chip count outside 1, 2 and 4 enables no byte (-1).
    static void GetBytesEnabled(int32_t nbrChipsPerSignal, int32_t index, bool invert, bool raw,
                                int32_t& muxCode, int32_t& bytesEnabled);
    // The number of leading samples the caller must skip.
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t seg, int64_t sampleAddr,
                                  MvReadType readType, MvReadDataMode readMode,
                                  const MemoryReadFormat& format);
    int32_t EndDataReadout();
    // The answer of the read pointers' list of the last PrepareForDataReadout.
    const DDrStatus& GetReadoutStatus() const { return m_readoutStatus; }
    uint64_t NbrBytesInSegmentImage(int32_t wide) const;
    uint32_t GetFormattedPortAddress() const;
    uint32_t GetDataPortAddress() const;

    // Memory.
    DDrStatus MemoryRead(bool descriptors, int64_t startBlock, uint32_t nbrWords, bool external, bool reload,
                         uint32_t* out);
    DDrStatus MemoryWrite(int64_t startBlock, uint32_t nbrWords, bool external, const uint32_t* words);
    DDrStatus MemoryLookupRead(int32_t table, int32_t start, uint32_t n, uint32_t* out);
    DDrStatus MemoryLookupWrite(int32_t table, int32_t start, uint32_t n, const uint32_t* values);
    DDrStatus WriteLookUpTable(const TRcTOR866LookUpTable& table);
    DDrStatus WriteBlockToMemory(DDrDevice* device, uint32_t portAddr, uint32_t value, uint32_t nbrWords);
    DDrStatus ResetMemory(DDrDevice* device, uint64_t externalWords);
    DDrStatus ResetTimeStamps();
    // direction 0 reads, 1 writes.
    DDrStatus InternalDeviceIO(int64_t addr, uint32_t nbr, uint32_t* data, int32_t direction, int32_t type);
    // Sets the memory's write address to its start for a generator's
    // samples; the data port's address, and the status of the setting.
    DDrStatus PrepareForGEnDataWrite(uint32_t& port);
    const char* GetStatusString() const;

    int32_t GetChip() const { return m_chip; }
    HW_RegisterA& Reg(Register offset) const;
    uint32_t GetDPortShadow() const { return m_dPortShadow; }
    uint32_t GetMainCtrlBShadow() const { return m_mainCtrlBShadow; }
    int32_t GetNbrTORsPerSignal() const { return m_nbrTORsPerSignal; }
    int32_t GetIndexInSignal() const { return m_indexInSignal; }
    bool GetUseDPort() const { return m_useDPort; }
    bool GetDescInExtMem() const { return m_descInExtMem; }
    uint64_t GetExtMemoryBlocks() const { return m_extMemoryBlocks; }
    int64_t GetDescStartAddr() const { return m_descStartAddr; }
    int32_t GetSparsingFactor() const { return m_sparsingFactor; }
    const TOR866TriggerPntVars& GetTriggerPntVars() const { return m_trigVars; }

private:
    // Whether the marker reads as the lock; the read's status.
    DDrStatus ReadLockMarker(bool* locked);
    DDrSettlingTime NewSetup(const TRcLUVSetup& luv, const TRcZkbusSetup& zkbus, const TRcTbSetup& tb,
                             const TRcBoardConfA& conf, const TRcAcqSetup& acq, double boardDelay,
                             double tdcTimePerBin, uint32_t holdOffCount);
    void Extract(const TOR866Descriptor& descriptor, bool acqStopped, bool dataValid, int32_t flags,
                 int32_t seg, int64_t* dataAddr, double* horPos, int32_t* tsLow, int32_t* tsHigh);
    // A run of segments whose time stamps the wrap count follows starts
    // at segment 0.
    void StartRunOfSegments();
    void DefineRegisters(HW_Control* control);
    void RegisterAttributes();
    void RemoveAttributes();
    static void ReadIni(const UTlIniFile& ini);
    const char* GetTimerBeforeAcq() const;
    const char* GetTimerBeforeRead() const;
    const char* GetTimerAfterRead() const;
    void WaitDDRMemory(UTlTimer& timer);
    DDrStatus Load(const std::string& name) const;
    DDrStatus LoadAndKeep(const std::string& name, DDrStatus& status) const;
    void LoadLittleEndian(const std::string& name, DDrStatus& status) const;
    void WriteDPortSetting(uint32_t override);
    void WriteMainCtrlB();
    uint32_t ReadStatus() const;
    void PrepareDescriptorAccess(int32_t seg);
    template <typename Send> void SendDescriptorAccess(Send send);
    void LogDescriptor(const char* title, const TOR866Descriptor& descriptor) const;
    double TriggerCorrection(double frac, double* res) const;
    void LogForBM(const TOR866Descriptor& descriptor, double h, double frac, double res,
                  double trigCorr) const;
    DDrStatus DirectWords(Register reg, const uint32_t* words, uint32_t count);
    DDrStatus DirectRead(Register reg, uint32_t count, uint32_t* out);
    DDrStatus ChecksForInternal(int64_t addr, uint32_t& nbr, int32_t direction, DDrStatus& status) const;
    const DDrDevice* Device() const;

    UTlAttrList& m_attrList;
    UTlAttrStringFunction<TRcTOR866> m_statusFunc;
    UTlAttrStringFunction<TRcTOR866> m_configFunc;
    UTlAttrDouble m_trigPos;
    UTlAttrDouble m_sparsPipe;
    UTlAttrLong m_dPortSetXOr;
    UTlAttrLong m_mainCtrlBXOr;
    HW_Control* m_control;
    const TRcDesc& m_desc;
    TOR866TriggerPntVars m_trigVars;
    uint32_t m_dPortShadow;
    std::array<uint32_t, 6> m_bPortTimings{};
    int32_t m_chip;
    int32_t m_nbrTORsPerSignal = 1;
    int32_t m_indexInSignal = 0;
    bool m_invertDataOrder = false;
    bool m_lookUpTableLoaded = false;
    int32_t m_lastLookUpTableId = -1;
    int32_t m_acqGroup = 1;
    int32_t m_nbrSegmentsMinusOne = 0;
    int32_t m_nbrSegmentsPerBank = 1;
    int32_t m_torSegmentDepthPerTOR_InBlocks = 0;
    int64_t m_descStartAddr = 0;
    uint64_t m_extMemoryBlocks = 0;
    int32_t m_sparsingFactor = 1;
    double m_nomTrigDelay = 0.0;
    double m_hInterval = 0.0;
    double m_delayCorrection = 0.0;
    bool m_useDPort = false;
    bool m_descInExtMem = false;
    bool m_useTDC = false;
    bool m_startOnTrigLike = false;
    int32_t m_timeStampPeriodPs = 0;
    double m_tdcTimePerBin = -1.0;
    UTlAttrLong m_dma64BitsOn;
    UTlAttrLong m_firCoef;
    UTlAttrLong m_idleValue;
    bool m_dmaRead = true;
    bool m_bigEndianDMA = false;
    int32_t m_bankToUse = 0;
    int32_t m_nbrBanks = 1;
    int32_t m_nbrAcquiredSegments = -1;
    int32_t m_tdcShift = 4;
    uint32_t m_previousHigh = 0;
    int32_t m_previousExists = -1;
    int64_t m_wrapCount = 0;
    // The last segment whose time stamp the wrap count followed: segments
    // read again below it count no wrap. Each run of segments (a setup, a
    // reload for the next start, the next bank, a time-stamp reset) starts
    // at segment 0 again, or its first segments would never be followed.
    int32_t m_lastSegment = 0;
    TRcFollowedStamps m_followedStamps;
    bool m_firstReadoutAfterSetup = true;
    DDrStatus m_readoutStatus;
    UTlTimer m_timerBeforeAcq{"ddrPoolBeforeAcq"};
    UTlTimer m_timerBeforeRead{"ddrPoolBeforeRead"};
    UTlTimer m_timerAfterRead{"ddrPoolAfterRead"};
    UTlAttrStringFunction<TRcTOR866> m_strBeforeAcq;
    UTlAttrStringFunction<TRcTOR866> m_strBeforeRead;
    UTlAttrStringFunction<TRcTOR866> m_strAfterRead;
    TRcTOR866ConfigA m_config;
    std::string m_listReadMemory;
    std::string m_listWriteMemory;
    std::string m_listReadLookUp;
    std::string m_listWriteLookUp;
    std::string m_listEndDataReadOut;
    std::string m_listWriteGen;
    mutable std::string m_statusText;
    uint32_t m_mainCtrlBShadow = 0;
    TRcBaseCntrl* m_baseCntrl;
    std::array<std::unique_ptr<HW_RegisterA>, 64> m_registers;
    std::unique_ptr<HW_RegisterA> m_multiFormatted;
    std::unique_ptr<HW_RegisterA> m_multiCommand;
    std::vector<uint32_t> m_descBuffer;
    uint32_t m_descCapacity = 0;
};
