#pragma once

#include "TRcDesc.h"

#include <array>

// A digitizer descriptor built with the building blocks (a 1 GHz digitizer
// of four channels, one converter each, one external trigger) whose answers
// to the questions the board parts ask a test may change.
class TestPartsDesc : public TRcDesc
{
public:
    struct Values
    {
        TemperatureConfig temperatureConf;
        SupportType supportType;
        TrigType triggerType;
        Tbase timebaseType;
        Combination chanCombination;
        bool hasLUV361;
        int32_t nbrADCsPerChannel;
        int32_t nbrDigChannels;
        DigType digitizerType;
        int32_t maxChannelCombination;
        int32_t nbrDigitizers;
        bool isNotRevA;
        MvFPGALinks fpgaLinks;
        DefaultFe defaultFrontendType;
        bool autoSyncBus;
        int32_t trigClasses;
        int32_t trigExternalRange;
        int32_t controlIOs;
        bool hasTrigVeto;
        bool pxiRegisterPresent;
        std::array<int32_t, 4> nbrLogDevs;
        std::array<MvFPGAType, 4> logDevType;
        std::array<MvFPGARegConf, 4> logDevRegs;
        std::array<MvFPGAProg, 4> logDevProg;
        FPGAMemory fpgaMemory;
        bool hasFPGA1M;
        bool linkSpeed25;
        bool hasFrqDet;
        bool useFEAutoDetect;
        bool hasCalSignalInFe;
        bool dualInput;
        MvBandWidthLimit reducedTo;
        bool canFeedFPGA;
        bool hasStartOnTrig;
        int32_t coupling;
        // Acquisition modes offered on top of the descriptor's own, one bit
        // a mode.
        uint32_t addedModes = 0;
    };

    TestPartsDesc();

    TemperatureConfig GetTemperatureConf() const override { return values.temperatureConf; }
    SupportType GetSupportType() const override { return values.supportType; }
    TrigType GetTriggerType() const override { return values.triggerType; }
    Tbase GetTimebaseType() const override { return values.timebaseType; }
    Combination GetChanCombination() const override { return values.chanCombination; }
    bool GetHasLUV361() const override { return values.hasLUV361; }
    int32_t GetNbrOfADCsPerChannel() const override { return values.nbrADCsPerChannel; }
    int32_t GetNbrOfDigChannels() const override { return values.nbrDigChannels; }
    DigType GetDigitizerType() const override { return values.digitizerType; }
    int32_t GetMaxChannelCombination() const override { return values.maxChannelCombination; }
    int32_t GetNbrOfDigitizers() const override { return values.nbrDigitizers; }
    bool GetIsNotRevA() const override { return values.isNotRevA; }
    MvFPGALinks GetFPGALinks() const override { return values.fpgaLinks; }
    DefaultFe GetDefaultFrontendType() const override { return values.defaultFrontendType; }
    bool GetAutoSyncBus() const override { return values.autoSyncBus; }
    int32_t GetTrigClasses() const override { return values.trigClasses; }
    int32_t GetTrigExternalRange() const override { return values.trigExternalRange; }
    int32_t GetControlIOs() const override { return values.controlIOs; }
    bool GetHasTrigVeto() const override { return values.hasTrigVeto; }
    bool GetPxiRegisterPresent() const override { return values.pxiRegisterPresent; }
    int32_t GetNbrLogDevs(int32_t index) const override;
    MvFPGAType GetLogDevType0() const override { return values.logDevType[0]; }
    MvFPGARegConf GetLogDevRegs0() const override { return values.logDevRegs[0]; }
    MvFPGAType GetLogDevType1() const override { return values.logDevType[1]; }
    MvFPGARegConf GetLogDevRegs1() const override { return values.logDevRegs[1]; }
    MvFPGAType GetLogDevType2() const override { return values.logDevType[2]; }
    MvFPGARegConf GetLogDevRegs2() const override { return values.logDevRegs[2]; }
    MvFPGAType GetLogDevType3() const override { return values.logDevType[3]; }
    MvFPGARegConf GetLogDevRegs3() const override { return values.logDevRegs[3]; }
    MvFPGAProg GetLogDevProg(int32_t index) const override;
    FPGAMemory GetFpgaMemory() const override { return values.fpgaMemory; }
    bool GetHasFPGA1M() const override { return values.hasFPGA1M; }
    bool GetLinkSpeed25() const override { return values.linkSpeed25; }
    bool GetHasFrqDet() const override { return values.hasFrqDet; }
    bool GetUseFEAutoDetect() const override { return values.useFEAutoDetect; }
    bool GetHasCalSignalInFe() const override { return values.hasCalSignalInFe; }
    bool GetDualInput() const override { return values.dualInput; }
    MvBandWidthLimit GetReducedTo() const override { return values.reducedTo; }
    bool GetCanFeedFPGA() const override { return values.canFeedFPGA; }
    bool GetHasStartOnTrig() const override { return values.hasStartOnTrig; }
    int32_t GetCoupling() const override { return values.coupling; }
    bool GetAvailableMode(AcqMode mode) const override
    {
        return (mode >= 0 && mode < 32 && (values.addedModes >> mode & 1u) != 0) ||
               TRcDesc::GetAvailableMode(mode);
    }

    Values values;
};
