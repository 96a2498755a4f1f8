#pragma once

#include <cstdint>

#include "MvFPGALinks.h"
#include "MvReadTypes.h"

// What a digitizer, averager or generator board is: channels, converters,
// memory, acquisition modes and the kinds of its parts. The descriptor codes
// are kept as numbers; their meaning lies with the parts that read them.
class TRcDescBoardA
{
public:
    using DefaultFe = int32_t;
    using DigType = int32_t;
    using DemuxType = int32_t;
    using CalibratorType = int32_t;
    using SupportType = int32_t;
    using AvgVariant = int32_t;
    using FCounterType = int32_t;
    using TemperatureConfig = int32_t;
    using AdditionnalEEPROM = int32_t;
    using FlashMem = int32_t;
    using Tbase = int32_t;
    using Combination = int32_t;
    using TrigType = int32_t;

    enum AcqMode : int32_t
    {
        AcqDigitizer = 0,
        AcqRepeat = 1,
        AcqAverager = 2,
        AcqPingPong = 3,
        AcqSimpleTDC = 4,
        AcqPeakTDC = 5,
        AcqFreqCounter = 6,
        AcqSSR = 7,
        AcqFpgaDDr2 = 8,
        AcqFpgaInternal = 9,
        AcqMezzIOClocks = 10,
        AcqQW1066 = 11,
    };
    // Values 0 to 3 have no name.
    enum AcqModeFlag : int32_t
    {
        FlagNormal = 4,
        FlagStartOnTrig = 5,
        FlagSequenceWrap = 6,
        FlagAutoRestart = 7,
        FlagAcqOnBank0 = 8,
        FlagAcqOnBank1 = 9,
        FlagSAR = 10,
        FlagFreeRun = 11,
        FlagFifoSingle = 12,
        FlagFifoContinuous = 13,
        FlagShort = 14,
        FlagLong = 15,
    };

    virtual AdditionnalEEPROM GetAdditionnalEeprom() const = 0;
    virtual bool GetHasAdditionnalEeprom() const = 0;
    virtual DemuxType GetDemuxType() const = 0;
    virtual int32_t GetExtTrigName() const = 0;
    virtual int32_t GetNbrOfDataBits() const = 0;
    virtual int32_t GetNbrOfMezzanines() const = 0;
    virtual int32_t GetNbrOfDigChannels() const = 0;
    virtual int32_t GetNbrOfGenChannels() const = 0;
    // Sets the mode and flag an instrument starts in; returns the flag.
    virtual AcqModeFlag* GetInitMode(AcqMode* mode, AcqModeFlag* flag) const = 0;
    virtual bool GetAvailableMode(AcqMode mode) const = 0;
    virtual bool GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const = 0;
    virtual bool GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const = 0;
    virtual bool GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                                      const MvReadType& readType) const = 0;
    virtual Combination GetChanCombination() const = 0;
    virtual AvgVariant GetAvgrVariant() const = 0;
    virtual int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode& mode) const = 0;
    virtual DefaultFe GetDefaultFrontendType() const = 0;
    virtual int32_t GetVersionTRcEeprom() const = 0;
    virtual TrigType GetTriggerType() const = 0;
    virtual DigType GetDigitizerType() const = 0;
    virtual int32_t GetMezzIOType() const = 0;
    // The JDQ7 option of the mezzanine I/O (two converters in, none out);
    // no descriptor carries it yet.
    virtual bool GetHasJDQ7() const { return false; }
    virtual int32_t GetDigMuxFactor() const = 0;
    virtual int32_t GetNbrOfADCsPerChannel() const = 0;
    virtual int32_t GetNbrPhysicalADCs() const = 0;
    virtual SupportType GetSupportType() const = 0;
    virtual Tbase GetTimebaseType() const = 0;
    virtual CalibratorType GetCalibratorType() const = 0;
    virtual bool GetIsNotRevA() const = 0;
    virtual bool GetAutoSyncBus() const = 0;
    virtual bool GetExternalVCO() const = 0;
    virtual bool GetExternalTDC() const = 0;
    virtual int32_t GetTdcNbrAdcCodes() const = 0;
    virtual bool GetCanFeedFPGA() const = 0;
    virtual bool GetHasLUV361() const = 0;
    virtual bool GetHasStartOnTrig() const = 0;
    virtual bool GetHasProcUnit() const = 0;
    virtual bool GetHasPU3() const = 0;
    virtual bool GetLimit8Bits() const = 0;
    virtual FCounterType GetFCounterType() const = 0;
    virtual MvFPGALinks GetFPGALinks() const = 0;
    virtual int32_t GetNbrOfDigitizers() const = 0;
    virtual double GetMaxPostTrigSamples() const = 0;
    virtual int32_t GetMaxSARBanks() const = 0;
    virtual int32_t GetMaxSegments(bool internal) const = 0;
    virtual uint64_t GetMemDepthPerChanInSamples(const AcqMode& mode, const AcqModeFlag& flag,
                                                 bool useInternal, bool limitToInternal) const = 0;
    virtual int32_t GetDefaultNbrSamplesForCal() const = 0;
    virtual int32_t GetMaxChannelCombination() const = 0;
    virtual int32_t GetNbrPath() const = 0;
    virtual bool GetNoSAR() const = 0;
    virtual TemperatureConfig GetTemperatureConf() const = 0;
    // Puts back the depth and segment count that the first override saved
    // and returns the segment count; without a saved pair nothing changes.
    virtual int32_t RestoreOriginalMemDepth() = 0;
    // A temporary depth and segment count, until RestoreOriginalMemDepth.
    virtual void SetMemDepthPerChanInSamples(uint64_t depth, int32_t maxSegments) = 0;

    int32_t GetNbrOfChannels() const { return GetNbrOfDigChannels() + GetNbrOfGenChannels(); }
    bool IsRepeater() const { return GetNbrOfDigChannels() > 0 && GetNbrOfGenChannels() > 0; }
    bool IsProcessor() const { return GetNbrOfDigChannels() == 0 && GetNbrOfGenChannels() == 0; }
    bool IsPureDigitizer() const { return GetNbrOfDigChannels() > 0 && GetNbrOfGenChannels() == 0; }
    bool IsPureGenerator() const { return GetNbrOfDigChannels() == 0 && GetNbrOfGenChannels() > 0; }

protected:
    ~TRcDescBoardA() = default;
};
