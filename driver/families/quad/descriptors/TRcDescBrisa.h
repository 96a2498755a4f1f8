#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrDescPCIe.h"
#include "DDrDescVar.h"
#include "DDrDescVarArray.h"
#include "TRcDescBoardA.h"
#include "TRcDescChanA.h"
#include "TRcDescSupportA.h"
#include "TRcDescTbExtA.h"
#include "TRcDescTbFineA.h"
#include "TRcDescTrigA.h"

// The descriptor of the Brisa boards (descriptor kind 0): the family's words
// 32 to 46 of the PCI Express EEPROM image, and the family's fixed answers
// to every capability question of the board, the setups and the
// calibration. Models R3659E663 and R3629E carry it.
class TRcDescBrisa : public DDrDescPCIe,
                     public TRcDescBoardA,
                     public TRcDescTrigA,
                     public TRcDescTbFineA,
                     public TRcDescChanA,
                     public TRcDescSupportA,
                     public TRcDescTbExtA
{
public:
    // The calibration-constant set handed to the calibration description.
    enum CalConstants : int32_t
    {
        CalConstantsNone = 0,
        CalConstantsStd = 1,
    };

    static constexpr BoardType BoardTypeBrisa = static_cast<BoardType>(2);
    static constexpr uint32_t ModelR3659E663 = 87;
    static constexpr uint32_t ModelR3629E = 91;
    static constexpr uint32_t OptionM256M = 26;
    static constexpr uint32_t OptionAvg = 70;
    static constexpr uint32_t OptionPeakTDC = 89;

    TRcDescBrisa(MvIface iface, MvDevType devType);
    ~TRcDescBrisa() override;

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base's identity, then the family's defaults for models 87 and 91.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    // An averager image without memory option gets "M256M" first.
    void CodeIntoRaw(int32_t* image) const override;
    void DecodeFromRaw(const int32_t* image) override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    void AddOption(const MvModelOption& option) override;
    BoardType GetBoardType() const override { return BoardTypeBrisa; }

    // The range check of IsValid (lenient) and IsSupported (strict): true
    // when bad.
    bool IsTRcBad(bool strict) const;
    int64_t GetDdrSizeInBytes() const { return m_ddrSize; }
    int64_t GetSramSizeInBytes() const;
    CalConstants GetCalConstants() const { return m_calConst.Get(); }

    // TRcDescBoardA
    AdditionnalEEPROM GetAdditionnalEeprom() const override { return 0; }
    bool GetHasAdditionnalEeprom() const override { return false; }
    DemuxType GetDemuxType() const override { return 2; }
    int32_t GetExtTrigName() const override { return 2; }
    int32_t GetNbrOfDataBits() const override;
    int32_t GetNbrOfMezzanines() const override;
    int32_t GetNbrOfDigChannels() const override { return m_nbrDigChan.Get(); }
    int32_t GetNbrOfGenChannels() const override { return 0; }
    AcqModeFlag* GetInitMode(AcqMode* mode, AcqModeFlag* flag) const override;
    bool GetAvailableMode(AcqMode mode) const override;
    bool GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const override;
    bool GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const override;
    bool GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                              const MvReadType& readType) const override;
    Combination GetChanCombination() const override;
    AvgVariant GetAvgrVariant() const override { return 0; }
    // Zero for a channel count of 0 or less.
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode& mode) const override;
    DefaultFe GetDefaultFrontendType() const override;
    int32_t GetVersionTRcEeprom() const override { return m_trcVersn.Get(); }
    TrigType GetTriggerType() const override { return m_trType.Get(); }
    DigType GetDigitizerType() const override { return 10; }
    int32_t GetMezzIOType() const override { return 0; }
    int32_t GetDigMuxFactor() const override { return 8; }
    int32_t GetNbrOfADCsPerChannel() const override;
    int32_t GetNbrPhysicalADCs() const override;
    SupportType GetSupportType() const override { return 2; }
    Tbase GetTimebaseType() const override { return m_tbType.Get(); }
    CalibratorType GetCalibratorType() const override { return 7; }
    bool GetIsNotRevA() const override { return false; }
    bool GetAutoSyncBus() const override { return false; }
    bool GetExternalVCO() const override { return true; }
    bool GetExternalTDC() const override { return true; }
    int32_t GetTdcNbrAdcCodes() const override { return 16384; }
    bool GetCanFeedFPGA() const override { return false; }
    bool GetHasLUV361() const override { return false; }
    bool GetHasStartOnTrig() const override { return false; }
    bool GetHasProcUnit() const override { return false; }
    bool GetHasPU3() const override { return false; }
    bool GetLimit8Bits() const override { return false; }
    FCounterType GetFCounterType() const override { return 0; }
    MvFPGALinks GetFPGALinks() const override { return 0; }
    int32_t GetNbrOfDigitizers() const override { return 2; }
    double GetMaxPostTrigSamples() const override { return 2147483648.0; }
    int32_t GetMaxSARBanks() const override { return 2; }
    int32_t GetMaxSegments(bool internal) const override;
    uint64_t GetMemDepthPerChanInSamples(const AcqMode& mode, const AcqModeFlag& flag, bool useInternal,
                                         bool limitToInternal) const override;
    int32_t GetDefaultNbrSamplesForCal() const override { return 8000; }
    int32_t GetMaxChannelCombination() const override { return 2; }
    int32_t GetNbrPath() const override { return 3; }
    bool GetNoSAR() const override { return false; }
    TemperatureConfig GetTemperatureConf() const override { return 3; }
    int32_t RestoreOriginalMemDepth() override { return 0; }
    void SetMemDepthPerChanInSamples(uint64_t, int32_t) override {}

    // TRcDescTrigA
    int32_t GetNbrExternalTriggers() const override { return 1; }
    int32_t GetTrigCouplingInternal() const override { return 7; }
    int32_t GetTrigCouplingExternal() const override { return 9; }
    int32_t GetTrigSlopeInternal() const override { return 63; }
    int32_t GetTrigSlopeExternal() const override { return 3; }
    int32_t GetTrigClasses() const override { return 121; }
    int32_t GetTrigInternalRange() const override { return 120; }
    int32_t GetTrigExternalRange() const override { return 10000; }
    int32_t GetTrigHoldOffTypes() const override { return 0; }

    // TRcDescTbFineA
    double GetIntCkMaxFreq() const override;
    double GetIntCkMinFreq() const override;
    StepsReduction GetStepsReduction() const override { return 4; }
    bool GetLowFreqInterleave() const override { return false; }
    const std::vector<TRcFreqScale>& GetIntCkScale(const MvCombineFactor& factor,
                                                   bool referenceLocked) const override;

    // TRcDescChanA
    bool GetUseFEAutoDetect() const override { return true; }
    bool GetHasCalSignalInFe() const override { return true; }
    CustomBW GetCustomBW() const override { return 0; }
    // The family has no fixed full-scale table: the caller's map stays.
    void GetFullScales50(FullScaleMap&) const override {}
    void GetFullScales1M(FullScaleMap&) const override {}
    void GetFullScalesExtTrig(FullScaleMap&) const override {}
    int32_t GetCoupling() const override { return 25; }
    bool GetDualInput() const override { return false; }
    bool GetDualChannelFE() const override { return false; }
    MvBandWidthLimit GetReducedTo() const override { return 0; }
    bool GetSingle1_75VFSatAC50() const override { return false; }
    void GetBandwidthLimits(BandwidthLimits& limits) const override;
    int16_t GetTrigChannelDelay(int32_t channel) const override;
    int32_t GetExtCoupling() const override { return 8; }

    // TRcDescSupportA
    bool GetKobRegistersPresent() const override { return false; }
    bool GetPxiRegisterPresent() const override { return false; }
    bool GetHasRocketIO() const override { return false; }
    bool GetHasTrigVeto() const override { return false; }
    bool GetHasFrqDet() const override { return false; }
    bool GetHasFPGA1M() const override { return false; }
    bool GetHasVXIclk() const override { return false; }
    int32_t GetNbrLogDevs(int32_t index) const override { return index == 0 ? 1 : 0; }
    MvFPGAType GetLogDevType0() const override { return MvFPGATypeXC4VFX100; }
    MvFPGARegConf GetLogDevRegs0() const override { return 3; }
    MvFPGAType GetLogDevType1() const override { return static_cast<MvFPGAType>(-1); }
    MvFPGARegConf GetLogDevRegs1() const override { return -1; }
    MvFPGAType GetLogDevType2() const override { return static_cast<MvFPGAType>(-1); }
    MvFPGARegConf GetLogDevRegs2() const override { return -1; }
    MvFPGAType GetLogDevType3() const override { return static_cast<MvFPGAType>(-1); }
    MvFPGARegConf GetLogDevRegs3() const override { return -1; }
    MvFPGAProg GetLogDevProg(int32_t index) const override { return index == 0 ? 1 : 0; }
    int32_t GetControlIOs() const override { return 526; }
    FPGAMemory GetFpgaMemory() const override { return 0; }
    bool GetLinkSpeed25() const override { return false; }

    // TRcDescTbExtA
    double GetExtCkRatio() const override { return 1.0; }
    void GetCkStates(std::vector<MvCkState>& states) const override;
    bool GetExtCkViaVCO() const override { return true; }
    int32_t GetExtCkLevelRange() const override { return 1; }
    double GetExtCkMaxFreq() const override { return 2e9; }
    double GetExtCkMinFreq() const override { return 1e7; }
    double GetExtCkInitFreq() const override { return GetExtCkMaxFreq(); }
    const std::vector<TRcExtCkScale>& GetExtCkScale(const MvCombineFactor& factor) const override;

private:
    static constexpr int32_t NbrCombineFactors = 3;
    static constexpr int32_t NbrOptions = 256;
    static constexpr int32_t NbrModes = 32;

    template <typename T> using Var = DDrDescVar<T>;

    // The highest memory option set among options 1 to 51 gives the size.
    int64_t DdrSizeFromOptions() const;
    bool IsVersionBelow2() const { return m_trcVersn.Get() < 2; }
    bool HasOption(uint32_t number) const { return m_options.Get(static_cast<int32_t>(number)); }
    void BuildScaleLists();

    Var<int16_t> m_trcVersn;
    Var<DefaultFe> m_feType;
    Var<int8_t> m_nbrDigChan;
    Var<CalConstants> m_calConst;
    Var<Tbase> m_tbType;
    Var<TrigType> m_trType;
    // CodeIntoRaw may add "M256M" to a const descriptor.
    mutable DDrDescVarArray<bool> m_options;
    DDrDescVarArray<bool> m_mode;
    Var<Combination> m_chIleave;
    Var<int8_t> m_nbrBits;
    Var<int8_t> m_nADCsCh;
    Var<int8_t> m_nADCsPhys;
    Var<int32_t> m_maxFrqm;
    Var<int32_t> m_maxFrqe;
    Var<int32_t> m_minFrqm;
    Var<int32_t> m_minFrqe;
    // Units of 1024 bytes.
    Var<uint32_t> m_sramSize;

    int64_t m_ddrSize = 0;
    std::array<std::vector<TRcFreqScale>, NbrCombineFactors> m_intCkScales;
    std::array<std::vector<TRcFreqScale>, NbrCombineFactors> m_refLockedScales;
    std::array<std::vector<TRcExtCkScale>, NbrCombineFactors> m_extCkScales;
};
