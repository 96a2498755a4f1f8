#include "TRcSimBoardA.h"

#include "DDrDesc.h"
#include "DDrIOInterface.h"
#include "TRcDescBoardA.h"
#include "TRcSimChanDig.h"
#include "UTlIniFile.h"

#include <algorithm>

namespace {

constexpr uint32_t KindWrite = 0;
constexpr uint32_t KindReadAdvancing = 1;
constexpr uint32_t KindReadFixed = 2;

} // namespace

TRcSimBoardA::TRcSimBoardA(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                           const UTlIniFile& iniFile)
    : DDrDeviceSim(logFile, model, options, iniFile)
{
    const auto* board = dynamic_cast<const TRcDescBoardA*>(GetDDrDescP());
    const int32_t digitizers = board != nullptr ? std::max(board->GetNbrOfDigChannels(), 0) : 0;
    const int32_t generators =
        board != nullptr ? std::clamp(board->GetNbrOfGenChannels(), 0, MaxGenChannels) : 0;
    for (int32_t channel = 0; channel < digitizers; ++channel) {
        m_digChannels.push_back(
            std::make_unique<TRcSimChanDig>(board->GetNbrOfDataBits(), TRcSimChanDig::Random(), iniFile));
    }
    for (int32_t channel = 0; channel < generators; ++channel) {
        m_genChannels[static_cast<size_t>(channel)] = std::make_unique<TRcSimChanGen>();
    }
    m_nbrDigChannels = digitizers;
    m_nbrGenChannels = generators;
    iniFile.GetValueAsLong("DDRIOSIMULATE_WAIT_FOR_END_DELAY_US=", m_waitDelay);
}

TRcSimBoardA::~TRcSimBoardA() = default;

TRcSimChanDig* TRcSimBoardA::GetInputChannel(int32_t index) const
{
    if (m_digChannels.empty()) {
        return nullptr;
    }
    const int32_t last = static_cast<int32_t>(m_digChannels.size()) - 1;
    return m_digChannels[static_cast<size_t>(std::clamp(index, 0, last))].get();
}

void TRcSimBoardA::SetHorizontal(int32_t nbrSamples, int32_t /*segments*/, double samplingInterval,
                                 double delay)
{
    for (const std::unique_ptr<TRcSimChanDig>& channel : m_digChannels) {
        channel->SetHorizontal(nbrSamples, samplingInterval, delay);
    }
}

void TRcSimBoardA::DefaultSimulatedRead(uint32_t* out, uint32_t address, uint32_t count)
{
    std::fill_n(out, count, address << 16);
}

uint32_t TRcSimBoardA::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8) {
        return WinInvalidParameter;
    }
    const uint32_t fits = outLength / 4;
    const uint32_t words = std::min(input[1], fits);
    const int32_t channel = ComputeReadChannel(input[0]);
    if (channel < 0 || channel >= m_nbrDigChannels) {
        for (uint32_t i = 0; i < words; ++i) {
            output[i] = i;
        }
    } else {
        const void* remembered = nullptr;
        if (m_rememberReads) {
            const void* const caller = GetCallerArray();
            remembered = caller != nullptr ? caller : output;
        }
        const DDrStatus status = m_digChannels[static_cast<size_t>(channel)]->GetWave(
            words, ComputeNbrSamplesPerLong(), output, remembered);
        if (status.GetSeverity() > 1) {
            return static_cast<uint32_t>(status.GetCode());
        }
    }
    *returned = 4 * words;
    return words < input[1] ? WinBufferTooSmall : WinSuccess;
}

uint32_t TRcSimBoardA::ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                     uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8 || inLength / 8 < 1 + static_cast<uint64_t>(input[0])) {
        return WinInvalidParameter;
    }
    const uint32_t operations = input[0];
    const uint32_t fits = outLength / 4;
    uint32_t stored = 0;
    uint32_t answer = WinSuccess;
    for (uint32_t k = 0; k < operations; ++k) {
        const uint32_t command = input[2 + 2 * k];
        const uint32_t value = input[3 + 2 * k];
        const uint32_t kind = command >> 28;
        const uint32_t address = command & 0x0FFFFFFF;
        if (kind == KindWrite) {
            WriteToControlRegister(address, value);
        } else if (kind == KindReadAdvancing || kind == KindReadFixed) {
            const uint32_t words = std::min(value, fits - stored);
            ReadFromControlRegister(output + stored, address, words, kind == KindReadAdvancing);
            stored += words;
            // The operations after a read that does not fit are not done.
            if (words < value) {
                answer = WinBufferTooSmall;
                break;
            }
        }
    }
    // The result block is as long as the batch says when it fits.
    *returned = 4 * (answer == WinSuccess ? std::max(std::min(input[1], fits), stored) : stored);
    return answer;
}

uint32_t TRcSimBoardA::WaitForAcqEnd(uint32_t /*timeoutMs*/)
{
    DDrIOInterface::SleepAWhile(m_waitDelay);
    return 0;
}

uint32_t TRcSimBoardA::WaitForProcEnd(uint32_t /*timeoutMs*/)
{
    DDrIOInterface::SleepAWhile(m_waitDelay);
    return 0;
}
