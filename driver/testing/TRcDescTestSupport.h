#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DDrDescVarA.h"
#include "TRcDesc.h"

// Raw images written field by field, so that the tests of the digitizer
// descriptor do not read positions back from the coder they test.
struct RcImage
{
    std::array<int32_t, DDrDescVarA::NbrRawWords> words{};

    RcImage& Field(int32_t word, int32_t bit, int32_t width, uint32_t value)
    {
        const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u) << bit;
        auto& target = words[static_cast<std::size_t>(word)];
        target = static_cast<int32_t>((static_cast<uint32_t>(target) & ~mask) | ((value << bit) & mask));
        return *this;
    }
    uint32_t Bits(int32_t word, int32_t bit, int32_t width) const
    {
        const auto value = static_cast<uint32_t>(words[static_cast<std::size_t>(word)]) >> bit;
        return width >= 32 ? value : value & ((1u << width) - 1u);
    }
    const int32_t* data() const { return words.data(); }
};

inline std::unique_ptr<TRcDesc> RcDecoded(const RcImage& image, MvIface iface = MvIfaceStandardLoad,
                                          MvDevType devType = MvDevTypeDigitizer)
{
    auto desc = std::make_unique<TRcDesc>(iface, devType);
    desc->DecodeFromRaw(image.data());
    return desc;
}

inline RcImage RcCoded(const TRcDesc& desc)
{
    RcImage image;
    desc.CodeIntoRaw(image.words.data());
    return image;
}

// A 1 GHz digitizer of four channels, one converter each, on the PCI
// layout: valid and supported.
inline void RcBuildDigitizer(TRcDesc& desc)
{
    desc.BuildNewFrontend(2, 4);
    desc.BuildNewDigitizer(0, 1);
    desc.BuildNewTimebase(0, 105, 0);
    desc.BuildNewTrigger(0, 1);
    desc.BuildNewSupport(0);
}

inline std::unique_ptr<TRcDesc> RcDigitizer(MvIface iface = MvIfaceStandardLoad,
                                            MvDevType devType = MvDevTypeDigitizer)
{
    auto desc = std::make_unique<TRcDesc>(iface, devType);
    RcBuildDigitizer(*desc);
    return desc;
}

// The image of RcDigitizer, for a test to change.
inline RcImage RcDigitizerImage()
{
    return RcCoded(*RcDigitizer());
}

template <typename Map> std::string RcMapText(const Map& map)
{
    std::ostringstream text;
    for (const auto& [key, value] : map) {
        text << key << ':' << value << ' ';
    }
    return text.str();
}

template <typename T> std::string RcListText(const std::vector<T>& list)
{
    std::ostringstream text;
    for (const T& value : list) {
        text << value << ' ';
    }
    return text.str();
}

// Everything a descriptor answers from its fields, as one text: two
// descriptors that answer alike hold the same fields.
inline std::string RcAnswers(const TRcDesc& desc)
{
    std::ostringstream text;
    TRcDescChanA::FullScaleMap map;
    desc.GetFullScales50(map);
    text << "fs50 " << RcMapText(map);
    desc.GetFullScales1M(map);
    text << "fs1M " << RcMapText(map);
    desc.GetFullScalesExtTrig(map);
    text << "fsExt " << RcMapText(map);
    TRcDescChanA::BandwidthLimits limits;
    desc.GetBandwidthLimits(limits);
    text << "bw " << RcListText(limits);
    std::vector<MvCkState> states;
    desc.GetCkStates(states);
    text << "ck " << RcListText(states);
    std::string infos;
    text << desc.GetEepromInfos(infos);
    text << '|' << desc.GetDefaultFrontendType() << ' ' << desc.GetNbrOfDigChannels() << ' '
         << desc.GetNbrOfGenChannels() << ' ' << desc.GetCoupling() << ' ' << desc.GetCalValuesToUse() << ' '
         << desc.GetDualInput() << desc.GetDualChannelFE() << desc.GetReducedTo()
         << desc.GetSingle1_75VFSatAC50() << desc.GetUseFEAutoDetect() << desc.GetHasCalSignalInFe()
         << desc.GetLimit8Bits() << ' ' << desc.GetCalibratorType() << ' ' << desc.GetDigitizerType() << ' '
         << desc.GetDemuxType() << ' ' << desc.GetDigMuxFactor() << ' ' << desc.GetNbrOfDataBits() << ' '
         << desc.GetNbrOfADCsPerChannel() << ' ' << desc.GetTimebaseType() << ' ' << desc.GetChanCombination()
         << ' ' << desc.GetMaxSegments(false) << ' ' << desc.GetAutoSyncBus() << desc.GetExternalVCO()
         << desc.GetExternalTDC() << desc.GetCanFeedFPGA() << desc.GetHasLUV361()
         << desc.GetTimeStampSynched() << desc.GetExtCkViaVCO() << desc.GetHasStartOnTrig()
         << desc.GetHasTrigVeto() << desc.GetUseGrayCodeForSlave() << desc.GetHasProcUnit() << desc.GetNoSAR()
         << desc.GetHasPU3() << ' ' << desc.GetClockSeq() << ' ' << desc.GetMinSRate() << ' '
         << desc.GetMaxSRate() << ' ' << desc.GetMaxPostTrigSamples() << ' ' << desc.GetIntCkMaxFreq() << ' '
         << desc.GetIntCkMinFreq() << ' ' << desc.GetExtCkMaxFreq() << ' ' << desc.GetStepsReduction() << ' '
         << desc.GetLowFreqInterleave() << desc.GetIsNotRevA() << ' ' << desc.GetTriggerType() << ' '
         << desc.GetNbrExternalTriggers() << ' ' << desc.GetTrigCouplingInternal() << ' '
         << desc.GetTrigCouplingExternal() << ' ' << desc.GetTrigSlopeInternal() << ' '
         << desc.GetTrigSlopeExternal() << ' ' << desc.GetTrigClasses() << ' ' << desc.GetTrigInternalRange()
         << ' ' << desc.GetTrigExternalRange() << ' ' << desc.GetExtCkLevelRange() << ' '
         << desc.GetTrigHoldOffTypes() << ' ' << desc.GetExtCoupling() << ' ' << desc.GetSupportType() << ' '
         << desc.GetKobRegistersPresent() << desc.GetPxiRegisterPresent() << ' ' << desc.GetAvgrVariant()
         << ' ' << desc.GetLogDevType0() << desc.GetLogDevRegs0() << desc.GetLogDevType1()
         << desc.GetLogDevRegs1() << desc.GetLogDevType2() << desc.GetLogDevRegs2() << desc.GetLogDevType3()
         << desc.GetLogDevRegs3() << ' ' << desc.GetControlIOs() << ' ' << desc.GetAvgrMemoryInSamples()
         << ' ' << desc.GetHasFrqDet() << desc.GetHasFPGA1M() << desc.GetHasVXIclk() << desc.GetLinkSpeed25()
         << ' ' << desc.GetFPGALinks() << ' ' << desc.GetFpgaMemory() << ' ' << desc.GetFCounterType() << ' '
         << desc.GetTemperatureConf() << ' ' << desc.GetAdditionnalEeprom() << ' ' << desc.GetFlash() << ' '
         << desc.GetVersionTRcEeprom() << ' ' << desc.GetCustomBW() << ' ' << desc.GetBoardType() << ' '
         << desc.GetExtCkRatio();
    for (int32_t index = 0; index < 32; ++index) {
        text << ' ' << desc.GetNbrLogDevs(index % 4) << desc.GetLogDevProg(index % 4)
             << desc.GetMode1xSRate(index % 4) << desc.GetMode2xSRate(index % 4)
             << desc.GetMode4xSRate(index % 4) << desc.GetCommonSRate(index % 5)
             << desc.GetMasterAdcRate(index % 4) << desc.GetTrigChannelDelay(index % 12 - 2)
             << desc.GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(index));
    }
    return text.str();
}
