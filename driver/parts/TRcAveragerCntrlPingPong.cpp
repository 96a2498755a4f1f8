#include "TRcAveragerCntrlPingPong.h"

#include "InterPolatePeaks.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcReadDataTimer.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t pingPongAddressReset = 0x0C000000;
constexpr uint32_t pingPongConfigObjects = 0x1C000000;
constexpr uint32_t pingPongProcessData = 0x14800000;
constexpr uint32_t pingPongRunCommand = 3;
constexpr uint32_t pingPongLastPairBit = 1u << 31;

uint32_t PingPongSelection(const TRcAcqSetup& acq, int32_t offset)
{
    const bool pingPong = acq.GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqPingPong;
    return pingPong ? static_cast<uint32_t>(acq.GetAcqModeFlags(UTlVar::Status::Coherent) - offset) : 0;
}

template <typename Word> bool PingPongAllocate(std::vector<Word>& buffer, int64_t words)
{
    if (words > TRcAveragerCntrlCommon::MaxReadWords) {
        return false;
    }
    try {
        buffer.assign(static_cast<size_t>(std::max<int64_t>(words, 0)), Word{});
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

TRcAveragerCntrlPingPong::TRcAveragerCntrlPingPong(TRcBoardZkbus1* board, const TRcDesc& desc,
                                                   HW_Control* control)
    : TRcAveragerCntrlCommon(board, desc, control)
{}

DDrStatus TRcAveragerCntrlPingPong::LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup&,
                                                 const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq)
{
    const bool pingPong = acq.GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqPingPong;
    const uint32_t selection = pingPong ? PingPongSelection(acq, 7) : 1;
    uint32_t word = (pingPong ? 1u : 0u) | (GetValue(avg, "TrigResync") > 0 ? TrigResyncBit : 0u) |
                    (selection << SelectionShift & SelectionMask) | pingPongRunCommand << CommandShift;
    SpreadControlWord(word, tb);
    const std::array<uint32_t, 3> boardWords = BoardWords();
    const int32_t segments = GetValue(avg, "NbrSegments");
    const int32_t startDelay = GetValue(avg, "StartDelay") / samplesPerWord;
    const int32_t samples = GetValue(avg, "NbrSamples") / samplesPerWord;
    const int32_t stopDelay = GetValue(avg, "StopDelay") / samplesPerWord;
    DDrStatus status;
    if (HasFpgas()) {
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl, ctrlWord[static_cast<size_t>(fpga)]);
            Write(fpga, RegSegments, static_cast<uint32_t>(segments - 1));
            Write(fpga, RegAddress, pingPongAddressReset);
            for (const uint32_t parameter :
                 {boardWords[0], boardWords[1], boardWords[2], 0u, static_cast<uint32_t>(startDelay),
                  static_cast<uint32_t>(samples - 1), static_cast<uint32_t>(stopDelay)}) {
                Write(fpga, RegParameters, parameter);
            }
        }
        status.KeepWorse(Execute());
        int32_t objects = 0;
        avg.GetNbrConfigObjects(0, 0, &objects);
        std::vector<TRcAveragerSetupHQxxx::Gate> pairs;
        if (objects > 0 && !PingPongAllocate(pairs, objects)) {
            // The FPGAs run without the objects: not a loaded setup.
            status.KeepWorse(DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY));
        } else if (objects > 0) {
            avg.GetConfigArray(0, 0, pairs.data(), objects);
            for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
                Write(fpga, RegAddress, pingPongConfigObjects);
                for (size_t pair = 0; pair < pairs.size(); ++pair) {
                    const bool last = pair + 1 == pairs.size();
                    Write(fpga, RegParameters, static_cast<uint32_t>(pairs[pair].start));
                    Write(fpga, RegParameters,
                          static_cast<uint32_t>(pairs[pair].length) | (last ? pingPongLastPairBit : 0u));
                }
                status.KeepWorse(Execute());
            }
        }
        WriteAll(RegTimeout, static_cast<uint32_t>(GetValue(avg, "TriggerTimeout")));
        status.KeepWorse(Execute());
    }
    LoadPreviousSetup();
    fastClock = false;
    peakParams = static_cast<uint32_t>(GetValue(avg, "ValidDeltaPosPeak")) |
                 static_cast<uint32_t>(GetValue(avg, "StartDeltaPosPeak")) << 8 |
                 static_cast<uint32_t>(GetValue(avg, "ValidDeltaNegPeak")) << 16 |
                 static_cast<uint32_t>(GetValue(avg, "StartDeltaNegPeak")) << 24;
    return status;
}

DDrStatus TRcAveragerCntrlPingPong::SetProcessType(const TRcAveragerSetupHQxxx&, int32_t type, int32_t mode)
{
    processType = type == 3 || type == 4 ? type + 6 : type;
    if (!HasFpgas()) {
        return DDrStatus();
    }
    DDrStatus status;
    if (mode != 1) {
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl,
                  (ctrlWord[static_cast<size_t>(fpga)] & ~CommandMask) | pingPongRunCommand << CommandShift);
        }
        status.KeepWorse(Execute());
    }
    WriteAll(RegHistoOrType, static_cast<uint32_t>(processType));
    if (processType == 2 || processType == 10) {
        WriteAll(RegPeak, peakParams);
    }
    status.KeepWorse(Execute());
    if (mode != 1) {
        WriteAll(RegAddress, 0);
        status.KeepWorse(Execute());
    }
    return status;
}

int32_t TRcAveragerCntrlPingPong::Strobe(const std::array<uint32_t, MaxFpgas>& words)
{
    const auto end = [&] {
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl, words[static_cast<size_t>(fpga)] & ~StrobeBit);
        }
        return Execute();
    };
    DDrStatus status;
    try {
        for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
            Write(fpga, RegControl, words[static_cast<size_t>(fpga)] | StrobeBit);
        }
        status = Execute();
        status.KeepWorse(end());
    } catch (...) {
        // A strobe that runs out of memory part way is ended all the same:
        // left high, the next strobe rose from high and no FPGA took its
        // command.
        end();
        throw;
    }
    return status.GetSeverity() >= 2 ? status.GetCode() : 0;
}

int32_t TRcAveragerCntrlPingPong::StrobeControl(uint32_t command)
{
    std::array<uint32_t, MaxFpgas> words{};
    for (size_t fpga = 0; fpga < words.size(); ++fpga) {
        words[fpga] = (ctrlWord[fpga] & ~CommandMask) | command << CommandShift;
    }
    return Strobe(words);
}

int32_t TRcAveragerCntrlPingPong::ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc&, int32_t, int32_t,
                                               int32_t count, void* data, TRcReadDataTimer& timer,
                                               signed char kind)
{
    if (!HasFpgas()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (!fastClock) {
        const uint32_t selection = PingPongSelection(acq, 8) + 1;
        // The words the FPGAs hold until the selection goes through: kept
        // as written after a refusal, the next read strobed without it.
        const std::array<uint32_t, MaxFpgas> held = ctrlWord;
        DDrStatus status;
        try {
            for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
                uint32_t& word = ctrlWord[static_cast<size_t>(fpga)];
                if ((word & SelectionMask) >> SelectionShift != selection) {
                    word = (word & ~SelectionMask) | (selection << SelectionShift & SelectionMask);
                    Write(fpga, RegControl, word);
                }
            }
            WriteAll(RegAddress, 0);
            status = Execute();
        } catch (...) {
            ctrlWord = held;
            throw;
        }
        if (status.GetSeverity() >= 2) {
            ctrlWord = held;
            return status.GetCode();
        }
        const int32_t strobe = StrobeControl(kind == 3 ? pingPongRunCommand : 0);
        if (strobe < 0) {
            return strobe;
        }
    }
    WriteAll(RegAddress, 0);
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    // The count is in bytes, one a sample: it need not end on a word.
    const int32_t read = ReadPortBytes(Reg(nbrFpga == 2 ? 1 : 0, RegData), data, count, &timer);
    return read < 0 ? read : 0;
}

int32_t TRcAveragerCntrlPingPong::ReadAvgWform(const MvReadParameters*, MvSegmentDescriptorAvg*, void*)
{
    return 0;
}

int32_t TRcAveragerCntrlPingPong::ReadSegDesc(const TRcChanDesc&, int32_t, int32_t, MvSegmentDescriptorAvg*)
{
    return 0;
}

int32_t TRcAveragerCntrlPingPong::ReadProcessData(int32_t count, void* data, bool raw)
{
    if (!HasFpgas()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    WriteAll(RegAddress, pingPongProcessData);
    const DDrStatus status = Execute();
    if (status.GetSeverity() >= 2) {
        return status.GetCode();
    }
    // The strobe presents the list at the data port: without it the port
    // holds no list of this run.
    if (!fastClock) {
        if (const int32_t strobe = Strobe(ctrlWord); strobe < 0) {
            return strobe;
        }
    }
    HW_Reg32Bit& port = Reg(0, RegData);
    // The caller's array need not lie on 8 bytes (a LabVIEW block holds it
    // 4 bytes in): the records are made aside and copied in by their bytes.
    std::vector<PeakTypeD> peaks;
    const auto handOver = [&] {
        if (!peaks.empty()) {
            std::memcpy(data, peaks.data(), peaks.size() * sizeof(PeakTypeD));
        }
        return 0;
    };
    if (processType == 9 || processType == 10) {
        std::vector<PointType> points;
        if (!PingPongAllocate(points, count / 4) || !PingPongAllocate(peaks, count / 4)) {
            return MORVANE_ERROR_OUT_OF_MEMORY;
        }
        const int32_t read = ReadPort(port, points.data(), 2 * static_cast<int64_t>(count / 4) * 4, nullptr);
        if (read < 0) {
            return read;
        }
        InterPolatePeaks(points.data(), peaks.data(), count);
        return handOver();
    }
    if (raw) {
        const int32_t read = ReadPort(port, data, count, nullptr);
        return read < 0 ? read : 0;
    }
    std::vector<uint32_t> words;
    if (!PingPongAllocate(words, count) || !PingPongAllocate(peaks, count / 4)) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const int32_t read = ReadPort(port, words.data(), count, nullptr);
    if (read < 0) {
        return read;
    }
    auto peakOf = [](uint32_t position, uint32_t value, double& outPosition, double& outValue) {
        const auto signedPosition = static_cast<int32_t>(position);
        outPosition = signedPosition < 0 ? std::numeric_limits<double>::lowest() : signedPosition;
        outValue = signedPosition < 0 ? 0.0 : static_cast<int32_t>(value);
    };
    for (int32_t r = 0; r < count / 4; ++r) {
        const uint32_t* group = &words[static_cast<size_t>(4 * r)];
        PeakTypeD& peak = peaks[static_cast<size_t>(r)];
        peakOf(group[0], group[1], peak.position1, peak.value1);
        peakOf(group[2], group[3], peak.position2, peak.value2);
    }
    return handOver();
}
