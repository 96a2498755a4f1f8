#include "TRcAveragerCntrlLikeHQ896SSR.h"

#include "DDrDevice.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcChanDesc.h"
#include "TRcTbSetupDiscrete.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ssrCommandBit = 1u << 17;
constexpr uint32_t ssrCombinedBit = 1u << 20;
constexpr int32_t ssrFpgaShift = 22;
constexpr uint32_t ssrRaisedMode = 9;
constexpr uint32_t ssrPeakModeBit = 1u << 4;
constexpr uint32_t ssrEndOfList = 1u << 31;
constexpr uint32_t ssrWideBins = 1u << 8;
constexpr uint32_t ssrHistogramRead = 1u << 15;
constexpr int32_t ssrPeakReadMode = 4;
constexpr int32_t ssrGatedReadMode = 7;
constexpr int32_t ssrHistogramReadMode = 9;
constexpr int32_t ssrPeakInterpolatedReadMode = 10;
constexpr size_t ssrInfoLength = 256;

bool ProcessingMode(int32_t mode)
{
    return mode == TRcDescBoardA::AcqPingPong || mode == TRcDescBoardA::AcqSSR ||
           mode == TRcDescBoardA::AcqPeakTDC;
}

} // namespace

const int32_t TRcAveragerCntrlLikeHQ896SSR::g_valueProcessTypePP[2][5] = {{0, 1, 5, 3, 4}, {0, 2, 6, 2, 2}};

TRcAveragerCntrlLikeHQ896SSR::TRcAveragerCntrlLikeHQ896SSR(TRcBoardZkbus1* board, const TRcDesc& desc,
                                                           HW_Control* control)
    : TRcAveragerCntrlLikeHQ896Base(board, desc, control)
{}

int32_t TRcAveragerCntrlLikeHQ896SSR::ProcessCode(int32_t histogramMode, int32_t type)
{
    // The setup keeps both in the table's range; a value outside it selects
    // no processing rather than a word beside the table.
    if (histogramMode < 0 || histogramMode > 1 || type < 0 || type > 4) {
        return 0;
    }
    return g_valueProcessTypePP[histogramMode][type];
}

DDrStatus TRcAveragerCntrlLikeHQ896SSR::LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                                                     const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq)
{
    gatesToReload = true;
    ReadGeometry(avg, luv);
    mode = acq.GetAcqMode(UTlVar::Status::Coherent);
    uint32_t modeWord = ProcessingMode(mode) ? 1 : 0;
    const auto flag = [&](const char* name, uint32_t bit) { return Value(avg, 0, name) > 0 ? bit : 0u; };
    uint32_t word = flag("TrigResync", TrigResyncBit) | flag("TrigAlways", TrigAlwaysBit) | ssrCommandBit;
    if (convertersPerChannel == 2) {
        word |= ssrCombinedBit;
        if (tb.GetSampRate(UTlVar::Status::Coherent) > FastSampRate) {
            word |= FastClockBit;
        }
    }
    const uint32_t markerWord =
        (Value(avg, 0, "P1Control") == 1 ? 1u : 0u) | (Value(avg, 0, "P2Control") == 1 ? 1u << 8 : 0u);

    Words gateWord{};
    Words sampleWord{};
    Words fixedWord{};
    Words maxGatesWord{};
    Words peakWord{};
    Words outputWord{};
    gateType = {};
    for (int32_t channel = 1; channel <= nbrFpga; ++channel) {
        const auto f = static_cast<size_t>(nbrFpga - channel);
        gateType[f] = Value(avg, channel, "GateType");
        gateWord[f] = (static_cast<uint32_t>(gateType[f]) & 3) << 26 |
                      (Value(avg, channel, "InvertData") > 0 ? 1u << 25 : 0u);
        const int32_t noiseBase = HardwareValue(avg, channel, "NoiseBase");
        if (noiseBase < 0) {
            gateWord[f] |= (static_cast<uint32_t>(noiseBase) & 0xFF) << 8;
        }
        const int32_t threshold = HardwareValue(avg, channel, "Threshold");
        if (threshold > 0) {
            gateWord[f] |= static_cast<uint32_t>(threshold) & 0xFF;
        }
        const int32_t pre = Value(avg, channel, "PreSamples") / 4;
        const int32_t post = Value(avg, channel, "PostSamples") / 4;
        sampleWord[f] = (pre > 0 ? (static_cast<uint32_t>(pre) & 0xFF) << 8 : 0u) |
                        (post > 0 ? static_cast<uint32_t>(post) & 0xFF : 0u);
        const int32_t fixed = Value(avg, channel, "FixedSamples") / 4;
        fixedWord[f] = fixed > 0 ? static_cast<uint32_t>(fixed) : 0u;
        const int32_t maxGates = Value(avg, channel, "NbrMaxGates");
        maxGatesWord[f] = maxGates >= 1 ? static_cast<uint32_t>(maxGates) : 0u;
    }
    for (int32_t f = 0; f < MaxFpgas; ++f) {
        ctrlWord[static_cast<size_t>(f)] = word | static_cast<uint32_t>(f & 3) << ssrFpgaShift;
    }
    const std::array<uint32_t, 3> clock = ClockWords(0);
    nbrSegments = Value(avg, 0, "NbrSegments");
    nbrSamples = Value(avg, 0, "NbrSamples");
    const int32_t startDelay = Value(avg, 0, "StartDelay") / adcsPerSignal;
    const int32_t stopDelay = Value(avg, 0, "StopDelay") / adcsPerSignal;

    // FPGA 0 serves channel 2 and FPGA 1 channel 1 for the TDC settings.
    histogramMode = Value(avg, 0, "TdcHistogramMode");
    roundRobins = Value(avg, 0, "NbrRoundRobins");
    const uint32_t histogram = (static_cast<uint32_t>(Value(avg, 0, "TdcHistogramVertRes")) << 9 & 0x1E00) |
                               (static_cast<uint32_t>(Value(avg, 0, "TdcHistogramHorzRes")) << 4 & 0xF0) |
                               (Value(avg, 0, "TdcHistogramDepth") != 0 ? ssrWideBins : 0u);
    histogramWord = {};
    overlay = {};
    processCode = {};
    activeCode = {};
    const uint32_t outputBase = histogramMode < 1 ? 4 : 0;
    if (mode == TRcDescBoardA::AcqPeakTDC && histogramMode >= 1) {
        modeWord |= ssrPeakModeBit;
    }
    for (size_t f = 0; f < 2; ++f) {
        const auto channel = static_cast<int32_t>(2 - f);
        peakWord[f] =
            (static_cast<uint32_t>(HardwareValue(avg, channel, "StartDeltaPosPeakV")) << 8 & 0xFF00) |
            static_cast<uint32_t>(HardwareValue(avg, channel, "ValidDeltaPosPeakV"));
        histogramWord[f] = histogram | (Value(avg, channel, "TdcHistogramIncrement") != 1 ? 1u : 0u);
        overlay[f] = Value(avg, channel, "TdcOverlaySegments");
        processCode[f] = ProcessCode(histogramMode, Value(avg, channel, "TdcProcessType"));
        outputWord[f] = outputBase | (overlay[f] != 0 ? 8u : 0u);
    }
    if (convertersPerChannel == 2) {
        const std::array<Words*, 7> words{&gateWord, &sampleWord, &fixedWord,    &maxGatesWord,
                                          &peakWord, &outputWord, &histogramWord};
        const std::array<Counts*, 3> counts{&gateType, &overlay, &processCode};
        for (size_t f = 0; f < 2; ++f) {
            if ((usedChannelMask >> f & 1) == 0) {
                continue;
            }
            for (Words* table : words) {
                (*table)[f] = (*table)[1 - f];
            }
            for (Counts* table : counts) {
                (*table)[f] = (*table)[1 - f];
            }
        }
    }
    if (!Ready()) {
        return DDrStatus();
    }
    for (int32_t f = 0; f < nbrFpga; ++f) {
        const auto i = static_cast<size_t>(f);
        Write(f, RegMode, modeWord);
        Write(f, RegCtrl, ctrlWord[i]);
        Write(f, RegMarker, markerWord);
        Write(f, RegDataCtrl, gateWord[i]);
        Write(f, RegLevels, sampleWord[i]);
        Write(f, RegFixedSamples, fixedWord[i]);
        Write(f, RegMaxGates, maxGatesWord[i]);
        Write(f, RegPeak, peakWord[i]);
        Write(f, RegSegments, static_cast<uint32_t>(nbrSegments - 1));
        Write(f, RegClock, clock[0]);
        Write(f, RegMemory1, clock[1]);
        Write(f, RegMemory2, clock[2]);
        Write(f, RegStartDelay, static_cast<uint32_t>(startDelay));
        Write(f, RegSamples, static_cast<uint32_t>(nbrSamples / adcsPerSignal - 1));
        Write(f, RegStopDelay, static_cast<uint32_t>(stopDelay));
        Write(f, RegProcessCode, static_cast<uint32_t>(processCode[i]));
        if (histogramMode != 0) {
            Write(f, RegHistogram, histogramWord[i]);
            Write(f, RegRoundRobins, static_cast<uint32_t>(roundRobins - 1));
        }
        Write(f, RegOutput, outputWord[i]);
    }
    const DDrStatus status = Execute();
    if (mode == TRcDescBoardA::AcqPeakTDC && histogramMode > 0) {
        LoadUserGates(avg);
    }
    return status;
}

DDrStatus TRcAveragerCntrlLikeHQ896SSR::SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type,
                                                       int32_t flags)
{
    dataRead = false;
    if (!Ready()) {
        return DDrStatus();
    }
    DDrStatus status;
    for (int32_t f = 0; f < nbrFpga; ++f) {
        const auto i = static_cast<size_t>(f);
        const int32_t code = type >= 1 && type <= 4 ? ProcessCode(histogramMode, type) : processCode[i];
        activeCode[i] = code;
        Write(f, RegProcessCode, gateType[i] == 1 || gateType[i] == 2 ? static_cast<uint32_t>(code) : 0u);
        if (flags == 2) {
            Write(f, RegMode, ssrRaisedMode);
            status.KeepWorse(Execute());
            modeRaised = true;
        }
    }
    status.KeepWorse(Execute());
    // Gates that did not reach the FPGAs stay to be loaded by the next start.
    gatesToReload = LoadUserGates(avg).GetSeverity() >= 2;
    return status;
}

void TRcAveragerCntrlLikeHQ896SSR::ResetProcessType()
{
    if (!modeRaised || !Ready()) {
        return;
    }
    // An FPGA whose write the module refused is still raised: the mark
    // stays, so that the next end of a processing writes it back.
    DDrStatus status;
    for (int32_t f = 0; f < nbrFpga; ++f) {
        Write(f, RegMode, 1);
        status.KeepWorse(Execute());
    }
    modeRaised = status.GetSeverity() >= 2;
}

void TRcAveragerCntrlLikeHQ896SSR::LoadPreviousSetup()
{
    if (!Ready()) {
        return;
    }
    for (int32_t f = 0; f < nbrFpga; ++f) {
        if (histogramMode != 0) {
            Write(f, RegOutput,
                  (overlay[static_cast<size_t>(f)] != 0 ? 8u : 0u) | (histogramMode < 0 ? 4u : 0u));
        } else {
            Write(f, RegProcessCode, 0);
        }
    }
    Execute();
}

DDrStatus TRcAveragerCntrlLikeHQ896SSR::LoadUserGates(const TRcAveragerSetupHQxxx& avg)
{
    DDrStatus status;
    if (!Ready()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    for (int32_t f = 0; f < nbrFpga; ++f) {
        int32_t channel = nbrFpga - f;
        int32_t type = gateType[static_cast<size_t>(f)];
        if (convertersPerChannel == 2) {
            // Both FPGAs digitise the input the mask names.
            channel = usedChannelMask;
            const int32_t source = 2 - usedChannelMask;
            type = source >= 0 && source < nbrFpga ? gateType[static_cast<size_t>(source)] : -1;
        }
        int64_t& size = gateDataSize[static_cast<size_t>(f)];
        if (type == 1) {
            if (!avg.GetNewGatePara() && !gatesToReload) {
                continue;
            }
            int32_t count = 0;
            avg.GetNbrConfigObjects(channel, 1, &count);
            std::vector<TRcAveragerSetupHQxxx::Gate> gates(static_cast<size_t>(std::max(count, 0)));
            avg.GetConfigArray(channel, 1, gates.data(), static_cast<int32_t>(gates.size()));
            Write(f, RegPortAddress, 0);
            Write(f, RegPortMode, 1);
            status.KeepWorse(Execute());
            int64_t bytes = 8;
            std::vector<uint32_t> words;
            for (const TRcAveragerSetupHQxxx::Gate& gate : gates) {
                words.push_back(static_cast<uint32_t>(gate.start));
                words.push_back(static_cast<uint32_t>(gate.length));
                bytes += (static_cast<int64_t>(gate.length) & 0x7FFFFFFF) + 8;
            }
            // An empty list has no last word to mark and nothing to send.
            if (!words.empty()) {
                words.back() |= ssrEndOfList;
                auto* device = dynamic_cast<DDrDevice*>(&control->GetDevice());
                const int32_t written =
                    device != nullptr
                        ? device->Write(words.data(), static_cast<uint32_t>(Reg(f, RegPort).GetAddress()),
                                        static_cast<int32_t>(words.size()), 0)
                        : MORVANE_ERROR_NOT_SUPPORTED;
                status.KeepWorse(DDrStatus(written));
            }
            Write(f, RegPortMode, 0);
            Write(f, RegGateLoad, 1);
            status.KeepWorse(Execute());
            size = bytes * nbrSegments;
        } else if (type == 2) {
            Write(f, RegGateLoad, 1);
            status.KeepWorse(Execute());
            size = -1;
        } else if (type == 0) {
            size = static_cast<int64_t>(nbrSegments) * nbrSamples;
        } else {
            size = -1;
        }
    }
    // The control takes the change mark of the gate parameters it loaded;
    // a load that failed leaves it, so that the next start sends them again.
    if (status.GetSeverity() < 2) {
        const_cast<TRcAveragerSetupHQxxx&>(avg).SetNewGatePara(false);
    }
    return status;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::GetDataSize(const TRcChanDesc& chanDesc, const MvReadParameters& params,
                                                  int32_t* size)
{
    if (!ProcessingMode(mode)) {
        return 0;
    }
    const int32_t fpga = ChannelFpga(chanDesc);
    if (!Ready() || fpga < 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (size == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    uint32_t value = 0;
    int32_t status = 0;
    if (mode != TRcDescBoardA::AcqPeakTDC || params.readMode == ssrGatedReadMode) {
        status = ReadRegister(fpga, RegGateDataSize, &value);
    } else if (params.readMode == ssrHistogramReadMode) {
        if (histogramMode < 1) {
            return MORVANE_ERROR_READMODE;
        }
        const uint32_t word = histogramWord[static_cast<size_t>(fpga)];
        int64_t bins =
            std::min<int64_t>(static_cast<int64_t>(nbrSamples) << (word >> 4 & 0xF), params.nbrSamplesPerSeg);
        if (overlay[static_cast<size_t>(fpga)] == 0) {
            bins *= params.nbrSegments;
        }
        const int32_t binSize = (word & ssrWideBins) != 0 ? 4 : 2;
        const int64_t bytes = bins * binSize;
        if (bytes > std::numeric_limits<int32_t>::max()) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        *size = static_cast<int32_t>(bytes);
        return (params.dataType == 1 && binSize == 4) || (params.dataType == 2 && binSize == 2)
                   ? MORVANE_ERROR_DATATYPE
                   : 0;
    } else {
        const int32_t source = convertersPerChannel == 1 ? fpga : 0;
        const int32_t code = activeCode[static_cast<size_t>(source)];
        const bool peaks = params.readMode == ssrPeakReadMode && (code == 1 || code == 5);
        const bool interpolated = params.readMode == ssrPeakInterpolatedReadMode && (code == 3 || code == 4);
        if (histogramMode != 0 || (!peaks && !interpolated)) {
            return MORVANE_ERROR_READMODE;
        }
        status = ReadRegister(source, RegPeakDataSize, &value);
    }
    if (status < 0) {
        return status;
    }
    *size = static_cast<int32_t>(value);
    return 0;
}

DDrStatus TRcAveragerCntrlLikeHQ896SSR::GetInfo(const char* key, void* value)
{
    if (key == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string name(key, strnlen(key, ssrInfoLength));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name.rfind("SSRTIMESTAMP", 0) != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (!Ready()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t high = 0;
    uint32_t low = 0;
    for (const auto& [number, word] : {std::pair{RegStampHigh, &high}, std::pair{RegStampLow, &low}}) {
        const int32_t status = ReadRegister(0, number, word);
        if (status < 0) {
            return status;
        }
    }
    const auto stamp = static_cast<double>(static_cast<uint64_t>(high) << 32 | low);
    std::memcpy(value, &stamp, sizeof stamp);
    return DDrStatus();
}

int64_t TRcAveragerCntrlLikeHQ896SSR::SampleAddress(int32_t segment, int32_t first, int32_t bytes) const
{
    return (first + static_cast<int64_t>(nbrSamples) * adcsPerSignal * segment) * bytes;
}

void TRcAveragerCntrlLikeHQ896SSR::QueueGatedAccess(uint32_t portMode, int64_t address)
{
    for (int32_t f = 0; f < nbrFpga; ++f) {
        Write(f, RegOutput, 5);
        Write(f, RegOutput, 4);
        Write(f, RegPortMode, portMode);
        Write(f, RegPortAddress, static_cast<uint32_t>(address));
    }
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadGated(int32_t fpga, int64_t bytes, void* data,
                                                TRcReadDataTimer* timer)
{
    // Sizes are counted in bytes, two a bin for narrow histogram bins, so a
    // read may end inside a word.
    const int32_t read = ReadPortBytes(Reg(fpga, RegPort), data, bytes, timer);
    dataRead = true;
    return read < 0 ? read : roundRobins;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadAvgWform(const TRcAcqSetup&, const TRcChanDesc& chanDesc,
                                                   int32_t segment, int32_t firstSample, int32_t count,
                                                   void* data, TRcReadDataTimer& timer, signed char)
{
    const int32_t fpga = ChannelFpga(chanDesc);
    if (!Ready() || fpga < 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    QueueGatedAccess(0, SampleAddress(segment, firstSample, 4));
    const bool combined = convertersPerChannel == 2;
    if (combined) {
        SelectMemory(MultiAccessBoth);
    }
    int64_t bytes = count;
    const auto i = static_cast<size_t>(fpga);
    if ((gateType[i] == 0 || gateType[i] == 1) && gateDataSize[i] >= 0) {
        bytes = std::min(bytes, gateDataSize[i]);
    }
    const auto gated = [&] {
        const DDrStatus status = Execute();
        return status.GetSeverity() >= 2 ? status.GetCode() : ReadGated(fpga, bytes, data, &timer);
    };
    if (!combined) {
        return gated();
    }
    DDrStatus deselected;
    const int32_t read = ReadSelected(gated, deselected);
    if (read >= 0 && deselected.GetSeverity() >= 2) {
        return deselected.GetCode();
    }
    return read;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadTDCHisto(const TRcChanDesc& chanDesc, int32_t segment,
                                                   int32_t firstSample, int32_t count, void* data,
                                                   TRcReadDataTimer& timer, signed char kind, bool histogram)
{
    if (kind == ssrPeakReadMode || kind == ssrPeakInterpolatedReadMode) {
        return ReadTDCPeaksOnly(chanDesc, segment, firstSample, count, data);
    }
    const int32_t fpga = ChannelFpga(chanDesc);
    if (!Ready() || fpga < 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t binBytes = (histogramWord[static_cast<size_t>(fpga)] & ssrWideBins) != 0 ? 4 : 2;
    const auto address = static_cast<uint32_t>(SampleAddress(segment, firstSample, binBytes));
    for (int32_t f = 0; f < nbrFpga; ++f) {
        Write(f, RegOutput, 1);
        Write(f, RegOutput, 0);
        if (histogram) {
            Write(f, RegHistogram, histogramWord[static_cast<size_t>(f)] | ssrHistogramRead);
        }
        Write(f, RegPortMode, 4);
        Write(f, RegPortAddress, address);
    }
    const auto restore = [&] {
        for (int32_t f = 0; f < nbrFpga; ++f) {
            Write(f, RegHistogram, histogramWord[static_cast<size_t>(f)]);
        }
        return Execute();
    };
    int32_t read = 0;
    DDrStatus restored;
    try {
        const DDrStatus status = Execute();
        read = status.GetSeverity() >= 2 ? status.GetCode() : ReadGated(fpga, count, data, &timer);
        if (histogram) {
            restored = restore();
        }
    } catch (...) {
        // A read that runs out of memory takes the FPGAs' histograms out of
        // their read as one that ends does.
        if (histogram) {
            restore();
        }
        throw;
    }
    if (read >= 0 && restored.GetSeverity() >= 2) {
        return restored.GetCode();
    }
    return read;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadTDCPeaksOnly(const TRcChanDesc& chanDesc, int32_t segment,
                                                       int32_t firstSample, int32_t count, void* data)
{
    const int32_t fpga = ChannelFpga(chanDesc);
    if (!Ready() || fpga < 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    QueueGatedAccess(4, SampleAddress(segment, firstSample, 4));
    const DDrStatus status = Execute();
    return status.GetSeverity() >= 2 ? status.GetCode() : ReadGated(fpga, count, data, nullptr);
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadAvgWform(const MvReadParameters*, MvSegmentDescriptorAvg*, void*)
{
    return 0;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadProcessData(int32_t, void*, bool)
{
    return 0;
}

int32_t TRcAveragerCntrlLikeHQ896SSR::ReadSegDesc(const TRcChanDesc&, int32_t, int32_t,
                                                  MvSegmentDescriptorAvg*)
{
    return 0;
}
