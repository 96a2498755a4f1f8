#include "TRcBoardReadQW1066Buffer.h"

#include "MvStatusCodes.h"

#include <algorithm>
#include <limits>

namespace {

// The first channel of each two-ADC path's pair, paths 1 to 6.
constexpr int32_t PairFirstChannel[] = {2, 1, 0, 1, 0, 0};
constexpr int32_t Frt9566Channels = TRcBoardReadQW1066Buffer::EightChannelBoard;

int16_t SampleOf(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
}

} // namespace

TRcBoardReadQW1066Buffer::TRcBoardReadQW1066Buffer(int32_t words)
    : m_words(std::max(words, 0)), m_buffers{std::vector<uint32_t>(static_cast<size_t>(m_words)),
                                             std::vector<uint32_t>(static_cast<size_t>(m_words))}
{}

TRcBoardReadQW1066Buffer::~TRcBoardReadQW1066Buffer() = default;

uint32_t* TRcBoardReadQW1066Buffer::GetDataP(Buffer buffer)
{
    return m_buffers[buffer == Buffer1 ? 1 : 0].data();
}

const uint32_t* TRcBoardReadQW1066Buffer::GetDataP(Buffer buffer) const
{
    return m_buffers[buffer == Buffer1 ? 1 : 0].data();
}

template <class WordOf>
DDrStatus TRcBoardReadQW1066Buffer::Fill(int32_t count, uint32_t length, WordOf wordOf, int16_t* out) const
{
    if (count <= 0) {
        return VI_SUCCESS;
    }
    if (out == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const auto indexOf = [length](int64_t word) {
        const int64_t reduced = word % static_cast<int64_t>(length);
        return std::clamp<int64_t>(reduced, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max());
    };
    // The whole fill is checked first: a refused fill leaves the array as it was.
    if (length == 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int64_t index = indexOf(wordOf(i).word);
        if (index < 0 || index >= m_words) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const Source source = wordOf(i);
        out[i] = SampleOf(m_buffers[source.buffer][static_cast<size_t>(indexOf(source.word))]);
    }
    return VI_SUCCESS;
}

DDrStatus TRcBoardReadQW1066Buffer::Combine1_FRT1066Fill(int32_t internalChannel, int64_t start,
                                                         int32_t count, uint32_t length, int16_t* out) const
{
    // Channel 0 the even and 1 the odd words of buffer 0; 2 the odd and 3
    // the even words of buffer 1; any other as channel 0.
    const Buffer buffer = internalChannel == 2 || internalChannel == 3 ? Buffer1 : Buffer0;
    const int64_t phase = internalChannel == 1 || internalChannel == 2 ? 1 : 0;
    return Fill(
        count, length,
        [&](int32_t i) {
            return Source{buffer, 2 * int64_t{i} + phase + 2 * start};
        },
        out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine2_FRT1066Fill(int32_t internalChannel, MvPath path, int64_t start,
                                                         int32_t count, uint32_t length, int16_t* out) const
{
    if (path < 1 || path > static_cast<MvPath>(std::size(PairFirstChannel))) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const Buffer buffer = internalChannel == PairFirstChannel[path - 1] ? Buffer0 : Buffer1;
    return Fill(
        count, length,
        [&](int32_t i) {
            return Source{buffer, int64_t{i} + start};
        },
        out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine4_FRT1066Fill(int64_t start, int32_t count, uint32_t length,
                                                         int16_t* out) const
{
    return Fill(
        count, length,
        [&](int32_t i) {
            return Source{i % 2 == 0 ? Buffer0 : Buffer1, int64_t{i / 2} + start / 2};
        },
        out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine1_FRT9566Fill(int32_t internalChannel, int64_t start,
                                                         int32_t count, uint32_t length, int16_t* out) const
{
    // Word phase 3, 2, 1, 0 for channels (0, 1), (2, 3), (4, 5), (6, 7);
    // even channels in buffer 1. Any other number reads as channel 7.
    const bool known = internalChannel >= 0 && internalChannel < Frt9566Channels;
    const int32_t channel = known ? internalChannel : Frt9566Channels - 1;
    const Buffer buffer = channel % 2 == 0 ? Buffer1 : Buffer0;
    const int64_t phase = 3 - channel / 2;
    return Fill(
        count, length,
        [&](int32_t i) {
            return Source{buffer, 4 * int64_t{i} + phase + 4 * start};
        },
        out);
}

DDrStatus TRcBoardReadQW1066Buffer::FillLinear(bool eightChannels, int32_t internalChannel, MvPath path,
                                               int32_t count, int16_t* out) const
{
    // A length of 100 times the count never wraps an index.
    const auto length = static_cast<uint32_t>(std::clamp<int64_t>(100 * int64_t{count}, 1, UINT32_MAX));
    if (eightChannels) {
        return Combine1_FRT9566Fill(internalChannel, 0, count, length, out);
    }
    if (path == 0) {
        return Combine1_FRT1066Fill(internalChannel, 0, count, length, out);
    }
    if (path >= 1 && path <= LastTwoAdcPath) {
        return Combine2_FRT1066Fill(internalChannel, path, 0, count, length, out);
    }
    if (path > LastTwoAdcPath && path <= LastFourAdcPath) {
        return Combine4_FRT1066Fill(0, count, length, out);
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int64_t TRcBoardReadQW1066Buffer::WordsOfLinearFill(bool eightChannels, MvPath path, int64_t count)
{
    const int64_t samples = std::max<int64_t>(count, 0);
    if (eightChannels) {
        return 4 * samples;
    }
    if (path == 0) {
        return 2 * samples;
    }
    if (path > LastTwoAdcPath && path <= LastFourAdcPath) {
        return (samples + 1) / 2;
    }
    return samples;
}
