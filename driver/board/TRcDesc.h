#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "DDrDescPCI.h"
#include "DDrDescVar.h"
#include "DDrDescVarArray.h"
#include "MvFixedFSSeq.h"
#include "TRcDescBoardA.h"
#include "TRcDescChanA.h"
#include "TRcDescSupportA.h"
#include "TRcDescTbDiscreteA.h"
#include "TRcDescTbExtA.h"
#include "TRcDescTbFineA.h"
#include "TRcDescTrigA.h"

// The descriptor of a digitizer, averager or analyzer board: every capability
// of the model, held in the digitizer words 24 to 94 of the module's EEPROM
// image on top of the PCI layout, with the rules that derive the board's
// answers from them. The families derive their descriptors from it and fill
// it with the building blocks; parts and setups read it through one of its
// seven faces.
class TRcDesc : public DDrDescPCI,
                public TRcDescBoardA,
                public TRcDescTrigA,
                public TRcDescTbFineA,
                public TRcDescTbDiscreteA,
                public TRcDescChanA,
                public TRcDescSupportA,
                public TRcDescTbExtA
{
public:
    using WhichFrontend = int32_t;
    using WhichDigitizer = int32_t;
    using WhichTimebase = int32_t;
    using WhichTrigger = int32_t;
    using WhichSupport = int32_t;
    // 0 takes the module off the synchronisation bus, 1 puts it on, any
    // other value leaves it.
    using WhichZkbus = int32_t;

    // Where the internal-clock scales of the sync-bus-1 boards come from: their
    // family's board configuration, which installs it when the library loads.
    using FreqScalesHook = const TRcFreqScale* (*)(const TRcDesc& desc, const MvCombineFactor& factor,
                                                   int32_t* count);
    // Returns the hook it replaces. Without one those boards get no scales.
    static FreqScalesHook SetFreqScalesHook(FreqScalesHook hook);

    TRcDesc(MvIface iface, MvDevType devType);

    // Decoding never fails: codes out of range stay, for IsValid and
    // IsSupported to judge.
    void DecodeFromRaw(const int32_t* image) override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    void AddOption(const MvModelOption& option) override;
    BoardType GetBoardType() const override;

    // The range check of IsValid (wide) and IsSupported (narrow): true when bad.
    bool IsTRcBad(bool narrow) const;

    // The building blocks; a selector they do not know changes nothing.
    void BuildNewFrontend(WhichFrontend which, int32_t count);
    void BuildNewDigitizer(WhichDigitizer which, int32_t adcs);
    void BuildNewTimebase(WhichTimebase which, MvSampRate maxRate, WhichZkbus bus);
    void BuildNewTrigger(WhichTrigger which, int32_t extTriggers);
    void BuildNewSupport(WhichSupport which);

    // TRcDescBoardA
    AdditionnalEEPROM GetAdditionnalEeprom() const override { return m_addEEPROM.Get(); }
    bool GetHasAdditionnalEeprom() const override { return m_addEEPROM.Get() != 0; }
    DemuxType GetDemuxType() const override { return m_dmxType.Get(); }
    int32_t GetExtTrigName() const override;
    int32_t GetNbrOfDataBits() const override { return m_nbrBits.Get(); }
    int32_t GetNbrOfMezzanines() const override;
    int32_t GetNbrOfDigChannels() const override { return m_nbrDigChan.Get(); }
    int32_t GetNbrOfGenChannels() const override { return m_nbrGenChan.Get(); }
    AcqModeFlag* GetInitMode(AcqMode* mode, AcqModeFlag* flag) const override;
    bool GetAvailableMode(AcqMode mode) const override;
    bool GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const override;
    bool GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const override;
    bool GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                              const MvReadType& readType) const override;
    Combination GetChanCombination() const override { return m_chIleave.Get(); }
    AvgVariant GetAvgrVariant() const override { return m_avgVarnt.Get(); }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode& mode) const override;
    DefaultFe GetDefaultFrontendType() const override { return m_feType.Get(); }
    int32_t GetVersionTRcEeprom() const override { return m_trcVersn.Get(); }
    TrigType GetTriggerType() const override { return m_trType.Get(); }
    DigType GetDigitizerType() const override { return m_digType.Get(); }
    int32_t GetMezzIOType() const override;
    int32_t GetDigMuxFactor() const override { return m_digDmxFact.Get(); }
    int32_t GetNbrOfADCsPerChannel() const override { return m_nADCsCh.Get(); }
    int32_t GetNbrPhysicalADCs() const override;
    SupportType GetSupportType() const override { return m_suppType.Get(); }
    Tbase GetTimebaseType() const override { return m_tbType.Get(); }
    CalibratorType GetCalibratorType() const override;
    bool GetIsNotRevA() const override { return m_isNotRevA.Get(); }
    bool GetAutoSyncBus() const override { return m_zkBus.Get(); }
    bool GetExternalVCO() const override { return m_extVCO.Get(); }
    bool GetExternalTDC() const override { return m_extTDC.Get(); }
    int32_t GetTdcNbrAdcCodes() const override;
    bool GetCanFeedFPGA() const override { return m_feedFPGA.Get(); }
    bool GetHasLUV361() const override { return m_luv361.Get(); }
    bool GetHasStartOnTrig() const override { return m_stOnTrig.Get(); }
    bool GetHasProcUnit() const override { return m_streamDPU.Get(); }
    bool GetHasPU3() const override { return m_pu3.Get(); }
    bool GetLimit8Bits() const override { return m_limit8Bits.Get(); }
    FCounterType GetFCounterType() const override { return m_frqCntr.Get(); }
    MvFPGALinks GetFPGALinks() const override { return m_fpgaLnk.Get(); }
    int32_t GetNbrOfDigitizers() const override;
    double GetMaxPostTrigSamples() const override;
    int32_t GetMaxSARBanks() const override;
    int32_t GetMaxSegments(bool internal) const override;
    uint64_t GetMemDepthPerChanInSamples(const AcqMode& mode, const AcqModeFlag& flag, bool useInternal,
                                         bool limitToInternal) const override;
    int32_t GetDefaultNbrSamplesForCal() const override;
    int32_t GetMaxChannelCombination() const override;
    int32_t GetNbrPath() const override;
    bool GetNoSAR() const override { return m_noSMAR.Get(); }
    TemperatureConfig GetTemperatureConf() const override;
    int32_t RestoreOriginalMemDepth() override;
    void SetMemDepthPerChanInSamples(uint64_t depth, int32_t maxSegments) override;

    // TRcDescTrigA
    int32_t GetNbrExternalTriggers() const override { return m_nbrExtTr.Get(); }
    int32_t GetTrigCouplingInternal() const override { return m_trCoupIn.Get(); }
    int32_t GetTrigCouplingExternal() const override { return m_trCoupEx.Get(); }
    int32_t GetTrigSlopeInternal() const override { return m_trSlpIn.Get(); }
    int32_t GetTrigSlopeExternal() const override { return m_trSlpEx.Get(); }
    int32_t GetTrigClasses() const override { return m_trClass.Get(); }
    int32_t GetTrigInternalRange() const override { return m_trIntRng.Get(); }
    int32_t GetTrigExternalRange() const override { return m_trExtRng.Get(); }
    int32_t GetTrigHoldOffTypes() const override { return m_trHldOff.Get(); }

    // TRcDescTbFineA
    double GetIntCkMaxFreq() const override;
    double GetIntCkMinFreq() const override;
    StepsReduction GetStepsReduction() const override { return m_stepRed.Get(); }
    bool GetLowFreqInterleave() const override { return m_lowFrqIl.Get(); }
    const std::vector<TRcFreqScale>& GetIntCkScale(const MvCombineFactor& factor,
                                                   bool forCalibration) const override;

    // TRcDescTbDiscreteA
    ClockSeq GetClockSeq() const override;
    MvSampRate GetMinSRate() const override { return m_minSRate.Get(); }
    MvSampRate GetMaxSRate() const override { return m_maxSRate.Get(); }
    MvSampRate GetMode1xSRate(int32_t index) const override;
    MvSampRate GetMode2xSRate(int32_t index) const override;
    MvSampRate GetMode4xSRate(int32_t index) const override;
    MvSampRate GetCommonSRate(int32_t index) const override;
    bool GetNeed1GSForCalibrations() const override;

    // TRcDescChanA
    bool GetUseFEAutoDetect() const override { return m_feAutoDetct.Get(); }
    bool GetHasCalSignalInFe() const override { return m_calSignInFE.Get(); }
    CustomBW GetCustomBW() const override { return m_customBW.Get(); }
    void GetFullScales50(FullScaleMap& fullScales) const override;
    void GetFullScales1M(FullScaleMap& fullScales) const override;
    void GetFullScalesExtTrig(FullScaleMap& fullScales) const override;
    int32_t GetCoupling() const override { return m_coupl.Get(); }
    bool GetDualInput() const override { return m_dualIn.Get(); }
    bool GetDualChannelFE() const override { return m_dualChan.Get(); }
    MvBandWidthLimit GetReducedTo() const override;
    bool GetSingle1_75VFSatAC50() const override { return m_single1_75VFS.Get(); }
    void GetBandwidthLimits(BandwidthLimits& limits) const override;
    int16_t GetTrigChannelDelay(int32_t channel) const override;
    int32_t GetExtCoupling() const override { return m_extCpl.Get(); }

    // TRcDescSupportA
    bool GetKobRegistersPresent() const override { return m_kobRegs.Get(); }
    bool GetPxiRegisterPresent() const override { return m_pxiRegs.Get(); }
    bool GetHasRocketIO() const override;
    bool GetHasTrigVeto() const override { return m_trigVeto.Get(); }
    bool GetHasFrqDet() const override { return m_frqDet.Get(); }
    bool GetHasFPGA1M() const override { return m_f1M.Get(); }
    bool GetHasVXIclk() const override { return m_vxiClk.Get(); }
    int32_t GetNbrLogDevs(int32_t index) const override { return m_nbrDevs.Get(index); }
    MvFPGAType GetLogDevType0() const override { return m_logDevType0.Get(); }
    MvFPGARegConf GetLogDevRegs0() const override { return m_logDevRegs0.Get(); }
    MvFPGAType GetLogDevType1() const override { return m_logDevType1.Get(); }
    MvFPGARegConf GetLogDevRegs1() const override { return m_logDevRegs1.Get(); }
    MvFPGAType GetLogDevType2() const override { return m_logDevType2.Get(); }
    MvFPGARegConf GetLogDevRegs2() const override { return m_logDevRegs2.Get(); }
    MvFPGAType GetLogDevType3() const override { return m_logDevType3.Get(); }
    MvFPGARegConf GetLogDevRegs3() const override { return m_logDevRegs3.Get(); }
    MvFPGAProg GetLogDevProg(int32_t index) const override { return m_devProg.Get(index); }
    int32_t GetControlIOs() const override { return m_ctrlIO.Get(); }
    FPGAMemory GetFpgaMemory() const override { return m_fpgaMem.Get(); }
    bool GetLinkSpeed25() const override { return m_l25.Get(); }

    // TRcDescTbExtA
    double GetExtCkRatio() const override;
    void GetCkStates(std::vector<MvCkState>& states) const override;
    bool GetExtCkViaVCO() const override { return m_extClVCO.Get(); }
    int32_t GetExtCkLevelRange() const override { return m_extClkRn.Get(); }
    double GetExtCkMaxFreq() const override;
    double GetExtCkMinFreq() const override;
    double GetExtCkInitFreq() const override;
    const std::vector<TRcExtCkScale>& GetExtCkScale(const MvCombineFactor& factor) const override;

    // Answers of the descriptor itself.
    int32_t GetCalValuesToUse() const;
    bool GetTimeStampSynched() const { return m_tStSync.Get(); }
    bool GetUseGrayCodeForSlave() const { return m_useGray.Get(); }
    FlashMem GetFlash() const { return m_flash.Get(); }
    int32_t GetAvgrMemoryInSamples() const { return m_avgMem.Get(); }
    int32_t GetNbrPossibleDDrBanks() const;
    int32_t GetADCNbr() const { return GetNbrPhysicalADCs(); }
    int32_t GetMasterAdcRatesNbr() const;
    MvSampRate GetMasterAdcRate(int32_t index) const;
    // In units of 10 ps.
    int16_t GetMasterAdcRateTrigDelayAdjustment(int32_t index) const;
    void SetTrigChannelDelay(int32_t channel, int16_t delay);

    // The descriptor values by the names they are shown under, as the
    // families build their models. Element index counts in logical order
    // (the last stored element first in a value stored reversed), an index
    // past the end meaning the last element; a signed value reads with its
    // sign. A name the descriptor does not hold reads 0 and writes nothing.
    int32_t GetNamed(const char* name, int32_t index = 0) const;
    void SetNamed(const char* name, int32_t value, int32_t index = 0);
    // Ors bits into the value.
    void AddNamedBits(const char* name, int32_t bits);

private:
    static constexpr int32_t NbrCombineFactors = 3;

    template <typename T> using Var = DDrDescVar<T>;
    template <typename T> using Array = DDrDescVarArray<T>;

    DDrDescVarA* FindNamed(const char* name) const;
    // Where element index of the value sits.
    static int32_t StoredIndex(const DDrDescVarA& var, int32_t index);
    // Element index of "trChDel" for a channel number.
    static int32_t TrigDelayIndex(int32_t channel);
    // Element of an array, the last one for an index beyond it.
    template <typename T> static T Element(const Array<T>& array, int32_t index);
    // The lowest and the initial external-clock frequency, by timebase type.
    std::pair<double, double> ExtCkLimits() const;
    void FillFullScales(FullScaleMap& fullScales, MvFixedFS minimum, MvFixedFS maximum,
                        bool withExtras) const;
    void BuildScaleLists();
    void SetFullScaleRanges(MvFixedFS min50, MvFixedFS max50, MvFixedFS min1M, MvFixedFS max1M);
    void SetModes(std::initializer_list<int32_t> modes);
    void SetMemoryOption(int32_t memory, int32_t maxSegments);
    bool BuildFrontendFrom(WhichFrontend which, int32_t count);
    bool BuildTimebaseFrom(WhichTimebase which, MvSampRate maxRate);
    bool BuildTriggerFrom(WhichTrigger which, int32_t extTriggers);
    bool BuildSupportFrom(WhichSupport which);

    Var<DefaultFe> m_feType;
    Var<int8_t> m_nbrDigChan;
    Var<int8_t> m_coupl;
    Var<int8_t> m_calToUse;
    Var<MvFixedFS> m_minFS50;
    Var<MvFixedFS> m_maxFS50;
    Var<MvFixedFS> m_minFS1M;
    Var<MvFixedFS> m_maxFS1M;
    Var<MvFixedFSSeq> m_fsSeq;
    // Signed codes: a negative one removes the full scale of its absolute value.
    Array<int8_t> m_extraFS;
    Array<MvOffRange> m_offRange;
    Var<int8_t> m_nbrBWL;
    Var<bool> m_dualIn;
    Var<bool> m_dualChan;
    Var<bool> m_below700MHz;
    Var<bool> m_single1_75VFS;
    Var<bool> m_feAutoDetct;
    Var<bool> m_calSignInFE;
    Var<bool> m_limit8Bits;
    Var<CalibratorType> m_calType;
    Array<MvBandWidthLimit> m_bwLimit;
    Var<DigType> m_digType;
    Var<DemuxType> m_dmxType;
    Var<int8_t> m_digDmxFact;
    Var<int8_t> m_nbrBits;
    Var<int8_t> m_nADCsCh;
    // Samples, or binary giga-samples when at most 1024.
    Var<int32_t> m_memory;
    Var<Tbase> m_tbType;
    Var<Combination> m_chIleave;
    Var<int8_t> m_extClk;
    Var<int32_t> m_maxSegs;
    Var<bool> m_zkBus;
    Var<bool> m_extVCO;
    Var<bool> m_extTDC;
    Var<bool> m_feedFPGA;
    Var<bool> m_luv361;
    Var<bool> m_tStSync;
    Var<bool> m_extClVCO;
    Var<bool> m_stOnTrig;
    Var<bool> m_trigVeto;
    Var<bool> m_trDiv10;
    Var<bool> m_tr1kOhm;
    Var<bool> m_useGray;
    Var<bool> m_streamDPU;
    Var<bool> m_noSMAR;
    Var<bool> m_below200MHz;
    Var<bool> m_pu3;
    Var<ClockSeq> m_clkSeq;
    Var<MvSampRate> m_minSRate;
    Var<MvSampRate> m_maxSRate;
    Array<MvSampRate> m_commSR;
    Array<MvSampRate> m_mode1xSR;
    Array<MvSampRate> m_mode2xSR;
    Array<MvSampRate> m_mode4xSR;
    // Samples, or their binary exponent on a board with a demultiplexer.
    Var<int32_t> m_postTrig;
    Var<int8_t> m_nbrAdcSR;
    Array<MvSampRate> m_adcSR;
    // Frequencies as a mantissa and a decimal exponent.
    Var<int32_t> m_maxVCOm;
    Var<int32_t> m_maxVCOe;
    Var<int32_t> m_resVCOm;
    Var<int32_t> m_resVCOe;
    Var<int32_t> m_maxFrqm;
    Var<int32_t> m_maxFrqe;
    Var<int32_t> m_minFrqm;
    Var<int32_t> m_minFrqe;
    Var<StepsReduction> m_stepRed;
    Var<bool> m_lowFrqIl;
    Var<bool> m_isNotRevA;
    Var<TrigType> m_trType;
    Var<int8_t> m_nbrExtTr;
    Var<int16_t> m_trCoupIn;
    Var<int16_t> m_trCoupEx;
    Var<int8_t> m_trSlpIn;
    Var<int8_t> m_trSlpEx;
    Var<int16_t> m_trClass;
    Var<int16_t> m_trIntRng;
    Var<int16_t> m_trExtRng;
    Var<int16_t> m_extClkRn;
    Var<int8_t> m_trHldOff;
    Var<int8_t> m_extCpl;
    Var<MvFixedFS> m_extMinFS;
    Var<MvFixedFS> m_extMaxFS;
    Var<MvFixedFSSeq> m_extFSSeq;
    Var<int32_t> m_maxEXTm;
    Var<int32_t> m_maxExte;
    Var<SupportType> m_suppType;
    Var<bool> m_bBackup;
    Var<bool> m_kobRegs;
    Var<bool> m_pxiRegs;
    Var<AvgVariant> m_avgVarnt;
    Array<int32_t> m_nbrDevs;
    Var<MvFPGAType> m_logDevType0;
    Var<MvFPGARegConf> m_logDevRegs0;
    Var<MvFPGAType> m_logDevType1;
    Var<MvFPGARegConf> m_logDevRegs1;
    Var<MvFPGAType> m_logDevType2;
    Var<MvFPGARegConf> m_logDevRegs2;
    Var<MvFPGAType> m_logDevType3;
    Var<MvFPGARegConf> m_logDevRegs3;
    Array<MvFPGAProg> m_devProg;
    Var<int32_t> m_ctrlIO;
    Var<int32_t> m_avgMem;
    // Bit n: acquisition mode n available.
    Array<bool> m_mode;
    Var<bool> m_frqDet;
    Var<bool> m_f1M;
    Var<bool> m_vxiClk;
    Var<bool> m_l25;
    Var<MvFPGALinks> m_fpgaLnk;
    Var<FPGAMemory> m_fpgaMem;
    Var<FCounterType> m_frqCntr;
    Var<TemperatureConfig> m_temperConf;
    Var<AdditionnalEEPROM> m_addEEPROM;
    Var<int8_t> m_nbrGenChan;
    Var<FlashMem> m_flash;
    Var<int16_t> m_trcVersn;
    Var<int8_t> m_calConst;
    Array<int16_t> m_trDelAdj;
    Array<int16_t> m_trChDel;
    // Fixed words, absent from the images of device types 2 and 3.
    Var<CustomBW> m_customBW;
    Var<BoardType> m_board;

    std::array<std::vector<TRcFreqScale>, NbrCombineFactors> m_intCkScales;
    std::array<std::vector<TRcExtCkScale>, NbrCombineFactors> m_extCkScales;
    // The pair a temporary memory depth replaced, while one is saved.
    bool m_memDepthSaved = false;
    int32_t m_savedMemory = 0;
    int32_t m_savedMaxSegs = 0;
};
