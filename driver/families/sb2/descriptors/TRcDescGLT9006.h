#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrDescVME2.h"
#include "DDrDescVar.h"
#include "DDrDescVarArray.h"
#include "TRcDescBoardA.h"
#include "TRcDescChanA.h"
#include "TRcDescSupportA.h"
#include "TRcDescTbExtA.h"
#include "TRcDescTbFineA.h"
#include "TRcDescTrigA.h"

// The descriptor of the GLT9006 VME modules (descriptor kind 1; models
// R3650E663, R3650E668 and R3650E669): the family's words 24 to 44 of the
// VME EEPROM image and the family's fixed answers to every capability
// question of the board, the configuration and the setups. The module
// samples at exactly 500 MS/s, 1 GS/s or 2 GS/s from a 2 GHz clock.
class TRcDescGLT9006 : public DDrDescVME2,
                       public TRcDescBoardA,
                       public TRcDescTrigA,
                       public TRcDescTbFineA,
                       public TRcDescChanA,
                       public TRcDescSupportA,
                       public TRcDescTbExtA
{
public:
    static constexpr BoardType BoardTypeGLT9006 = static_cast<BoardType>(3);
    static constexpr uint32_t ModelR3650E663 = 84;
    static constexpr uint32_t ModelR3650E668 = 85;
    static constexpr uint32_t ModelR3650E669 = 86;
    static constexpr int32_t NbrCombineFactors = 3;
    static constexpr int32_t NbrOptions = 256;
    static constexpr int32_t NbrModes = 32;
    static constexpr int32_t NbrZoneEntries = 16;
    static constexpr uint64_t MemDepthPerChannel = 4096;

    TRcDescGLT9006(MvIface iface, MvDevType devType);
    ~TRcDescGLT9006() override;

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base's identity, then the family's values for models 84 to 86.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    // An option index of 256 or more reads flag 255.
    bool IsOptionPresent(const MvModelOption& option) const override;
    // Options come only from the EEPROM image.
    void AddOption(const MvModelOption&) override {}
    BoardType GetBoardType() const override { return BoardTypeGLT9006; }

    // No range of this family is bad.
    bool IsTRcBad(bool) const { return false; }
    // The reserved zone, entry 0 the last one stored.
    uint16_t GetZoneEntry(int32_t index) const;
    void SetZoneEntry(int32_t index, uint16_t value);

    // TRcDescBoardA
    AdditionnalEEPROM GetAdditionnalEeprom() const override { return 5; }
    bool GetHasAdditionnalEeprom() const override { return true; }
    DemuxType GetDemuxType() const override { return 2; }
    int32_t GetExtTrigName() const override { return 2; }
    int32_t GetNbrOfDataBits() const override { return m_nbrBits.Get(); }
    int32_t GetNbrOfMezzanines() const override { return 2; }
    int32_t GetNbrOfDigChannels() const override { return m_nbrDigChan.Get(); }
    int32_t GetNbrOfGenChannels() const override { return 0; }
    AcqModeFlag* GetInitMode(AcqMode* mode, AcqModeFlag* flag) const override;
    bool GetAvailableMode(AcqMode mode) const override;
    bool GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const override;
    bool GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const override;
    bool GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                              const MvReadType& readType) const override;
    Combination GetChanCombination() const override { return 17; }
    AvgVariant GetAvgrVariant() const override { return 0; }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const override { return 0; }
    DefaultFe GetDefaultFrontendType() const override { return 17; }
    int32_t GetVersionTRcEeprom() const override { return m_trcVersn.Get(); }
    TrigType GetTriggerType() const override { return 0; }
    DigType GetDigitizerType() const override { return 10; }
    int32_t GetMezzIOType() const override { return 0; }
    int32_t GetDigMuxFactor() const override { return 8; }
    int32_t GetNbrOfADCsPerChannel() const override { return m_nADCsCh.Get(); }
    int32_t GetNbrPhysicalADCs() const override;
    SupportType GetSupportType() const override { return 2; }
    Tbase GetTimebaseType() const override { return 13; }
    CalibratorType GetCalibratorType() const override { return 6; }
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
    double GetMaxPostTrigSamples() const override { return 0.0; }
    int32_t GetMaxSARBanks() const override { return 1; }
    int32_t GetMaxSegments(bool) const override { return 1; }
    uint64_t GetMemDepthPerChanInSamples(const AcqMode&, const AcqModeFlag&, bool, bool) const override
    {
        return MemDepthPerChannel;
    }
    int32_t GetDefaultNbrSamplesForCal() const override { return 8000; }
    int32_t GetMaxChannelCombination() const override;
    int32_t GetNbrPath() const override { return 11; }
    bool GetNoSAR() const override { return true; }
    TemperatureConfig GetTemperatureConf() const override { return 3; }
    int32_t RestoreOriginalMemDepth() override { return 0; }
    void SetMemDepthPerChanInSamples(uint64_t, int32_t) override {}

    // TRcDescTrigA
    int32_t GetNbrExternalTriggers() const override { return 0; }
    int32_t GetTrigCouplingInternal() const override { return 0; }
    int32_t GetTrigCouplingExternal() const override { return 8; }
    int32_t GetTrigSlopeInternal() const override { return 3; }
    int32_t GetTrigSlopeExternal() const override { return 3; }
    int32_t GetTrigClasses() const override { return 1; }
    int32_t GetTrigInternalRange() const override { return 120; }
    int32_t GetTrigExternalRange() const override { return 10000; }
    int32_t GetTrigHoldOffTypes() const override { return 0; }

    // TRcDescTbFineA
    double GetIntCkMaxFreq() const override;
    double GetIntCkMinFreq() const override;
    StepsReduction GetStepsReduction() const override { return 4; }
    bool GetLowFreqInterleave() const override { return false; }
    const std::vector<TRcFreqScale>& GetIntCkScale(const MvCombineFactor& factor,
                                                   bool alternate) const override;

    // TRcDescChanA
    bool GetUseFEAutoDetect() const override { return true; }
    bool GetHasCalSignalInFe() const override { return true; }
    CustomBW GetCustomBW() const override { return 0; }
    void GetFullScales50(FullScaleMap&) const override {}
    void GetFullScales1M(FullScaleMap&) const override {}
    void GetFullScalesExtTrig(FullScaleMap&) const override {}
    int32_t GetCoupling() const override { return 24; }
    bool GetDualInput() const override { return false; }
    bool GetDualChannelFE() const override { return false; }
    MvBandWidthLimit GetReducedTo() const override { return 0; }
    bool GetSingle1_75VFSatAC50() const override { return false; }
    void GetBandwidthLimits(BandwidthLimits&) const override {}
    int16_t GetTrigChannelDelay(int32_t) const override { return 0; }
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
    int32_t GetControlIOs() const override { return 0x206; }
    FPGAMemory GetFpgaMemory() const override { return 0; }
    bool GetLinkSpeed25() const override { return false; }

    // TRcDescTbExtA
    double GetExtCkRatio() const override;
    void GetCkStates(std::vector<MvCkState>& states) const override;
    bool GetExtCkViaVCO() const override { return true; }
    int32_t GetExtCkLevelRange() const override { return 1; }
    double GetExtCkMaxFreq() const override { return 2e9; }
    double GetExtCkMinFreq() const override { return 1e7; }
    double GetExtCkInitFreq() const override { return GetExtCkMaxFreq(); }
    const std::vector<TRcExtCkScale>& GetExtCkScale(const MvCombineFactor& factor) const override;

private:
    template <typename T> using Var = DDrDescVar<T>;

    static size_t FactorIndex(const MvCombineFactor& factor);
    void BuildScaleLists();

    DDrDescVarArray<uint16_t> m_zone;
    Var<int16_t> m_trcVersn;
    Var<int8_t> m_nbrDigChan;
    DDrDescVarArray<bool> m_options;
    DDrDescVarArray<bool> m_mode;
    Var<int8_t> m_nbrBits;
    Var<int8_t> m_nADCsCh;
    Var<int8_t> m_nADCsPhys;
    Var<uint16_t> m_maxFrqm;
    Var<uint8_t> m_maxFrqe;
    Var<uint16_t> m_minFrqm;
    Var<uint8_t> m_minFrqe;

    std::array<std::vector<TRcFreqScale>, NbrCombineFactors> m_intCkScales;
    std::array<std::vector<TRcFreqScale>, NbrCombineFactors> m_altCkScales;
    std::array<std::vector<TRcExtCkScale>, NbrCombineFactors> m_extCkScales;
};
