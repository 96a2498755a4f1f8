#include "TRcBoardReadQW1066Buffer.h"

#include "MvStatusCodes.h"
#include "TRcChanConf.h"

#include <algorithm>
#include <cstring>

namespace {

// The first channel of each two-ADC path's pair, paths 1 to 6.
constexpr int32_t PairFirstChannel[] = {2, 1, 0, 1, 0, 0};
constexpr int32_t Frt9566Channels = TRcBoardReadQW1066Buffer::EightChannelBoard;

int16_t SampleOf(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
}

// The caller's array may lie at any byte: a sample goes in by its bytes.
void Store(uint8_t* samples, int64_t index, int16_t sample)
{
    std::memcpy(samples + index * int64_t{sizeof sample}, &sample, sizeof sample);
}

template <int64_t Step> void CopyRun(const uint32_t* words, int64_t run, uint8_t* samples)
{
    for (int64_t k = 0; k < run; ++k) {
        Store(samples, k, SampleOf(words[k * Step]));
    }
}

} // namespace

bool TRcBoardReadQW1066Buffer::Acquires(const TRcChanConf& conf)
{
    return conf.nbrAdc > 0;
}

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

int64_t TRcBoardReadQW1066Buffer::Walk::WordOf(int64_t i) const
{
    return first + step * (i / lanes);
}

TRcBoardReadQW1066Buffer::Buffer TRcBoardReadQW1066Buffer::Walk::BufferOf(int64_t i) const
{
    return lanes == 1 || i % 2 == 0 ? buffer : Buffer1;
}

DDrStatus TRcBoardReadQW1066Buffer::Fill(int32_t count, uint32_t length, const Walk& walk, void* out) const
{
    if (count <= 0) {
        return VI_SUCCESS;
    }
    if (out == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    // The whole fill is checked first: a refused fill leaves the array as it was.
    if (length == 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    if (walk.first < 0) {
        return FillFromNegativeWords(count, length, walk, out);
    }
    // The words only grow, so their remainders rise by the step's and fall
    // back by the length at each wrap: the walk goes in runs that stay
    // within one pass of the image, each checked by its last index alone.
    const auto image = static_cast<int64_t>(length);
    const int64_t step = walk.step % image;
    const int64_t positions = (int64_t{count} + walk.lanes - 1) / walk.lanes;
    const auto runFrom = [&](int64_t index, int64_t done) {
        const int64_t left = positions - done;
        return step == 0 ? left : std::min(left, (image - 1 - index) / step + 1);
    };
    const auto nextIndex = [&](int64_t index, int64_t run) {
        const int64_t next = index + step * run;
        return next >= image ? next - image : next;
    };
    int64_t index = walk.first % image;
    for (int64_t done = 0; done < positions;) {
        const int64_t run = runFrom(index, done);
        if (index + step * (run - 1) >= m_words) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        index = nextIndex(index, run);
        done += run;
    }
    auto* const samples = static_cast<uint8_t*>(out);
    const uint32_t* first = m_buffers[walk.buffer].data();
    const uint32_t* second = m_buffers[Buffer1].data();
    index = walk.first % image;
    for (int64_t done = 0; done < positions;) {
        const int64_t run = runFrom(index, done);
        if (walk.lanes == 1) {
            // The routines' own steps as constants, so the copies vectorise.
            switch (step) {
            case 1:
                CopyRun<1>(first + index, run, samples + 2 * done);
                break;
            case 2:
                CopyRun<2>(first + index, run, samples + 2 * done);
                break;
            case 4:
                CopyRun<4>(first + index, run, samples + 2 * done);
                break;
            default:
                for (int64_t k = 0; k < run; ++k) {
                    Store(samples, done + k, SampleOf(first[index + k * step]));
                }
            }
        } else {
            for (int64_t k = 0; k < run; ++k) {
                const int64_t sample = 2 * (done + k);
                const auto word = static_cast<size_t>(index + k * step);
                Store(samples, sample, SampleOf(first[word]));
                if (sample + 1 < count) {
                    Store(samples, sample + 1, SampleOf(second[word]));
                }
            }
        }
        index = nextIndex(index, run);
        done += run;
    }
    return VI_SUCCESS;
}

DDrStatus TRcBoardReadQW1066Buffer::FillFromNegativeWords(int32_t count, uint32_t length, const Walk& walk,
                                                          void* out) const
{
    // A negative word's remainder is negative unless the word is a multiple
    // of the length, so such a fill almost always fails; each word is
    // reduced as it stands.
    const auto indexOf = [length](int64_t word) { return word % static_cast<int64_t>(length); };
    for (int32_t i = 0; i < count; ++i) {
        const int64_t index = indexOf(walk.WordOf(i));
        if (index < 0 || index >= m_words) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        Store(static_cast<uint8_t*>(out), i,
              SampleOf(m_buffers[walk.BufferOf(i)][static_cast<size_t>(indexOf(walk.WordOf(i)))]));
    }
    return VI_SUCCESS;
}

DDrStatus TRcBoardReadQW1066Buffer::Combine1_FRT1066Fill(int32_t internalChannel, int64_t start,
                                                         int32_t count, uint32_t length, void* out) const
{
    // Channel 0 the even and 1 the odd words of buffer 0; 2 the odd and 3
    // the even words of buffer 1; any other as channel 0.
    const Buffer buffer = internalChannel == 2 || internalChannel == 3 ? Buffer1 : Buffer0;
    const int64_t phase = internalChannel == 1 || internalChannel == 2 ? 1 : 0;
    return Fill(count, length, Walk{buffer, phase + 2 * start, 2, 1}, out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine2_FRT1066Fill(int32_t internalChannel, MvPath path, int64_t start,
                                                         int32_t count, uint32_t length, void* out) const
{
    if (path < 1 || path > static_cast<MvPath>(std::size(PairFirstChannel))) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const Buffer buffer = internalChannel == PairFirstChannel[path - 1] ? Buffer0 : Buffer1;
    return Fill(count, length, Walk{buffer, start, 1, 1}, out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine4_FRT1066Fill(int64_t start, int32_t count, uint32_t length,
                                                         void* out) const
{
    // Even samples from buffer 0, odd ones from the same word of buffer 1.
    return Fill(count, length, Walk{Buffer0, start / 2, 1, 2}, out);
}

DDrStatus TRcBoardReadQW1066Buffer::Combine1_FRT9566Fill(int32_t internalChannel, int64_t start,
                                                         int32_t count, uint32_t length, void* out) const
{
    // Word phase 3, 2, 1, 0 for channels (0, 1), (2, 3), (4, 5), (6, 7);
    // even channels in buffer 1. Any other number reads as channel 7.
    const bool known = internalChannel >= 0 && internalChannel < Frt9566Channels;
    const int32_t channel = known ? internalChannel : Frt9566Channels - 1;
    const Buffer buffer = channel % 2 == 0 ? Buffer1 : Buffer0;
    const int64_t phase = 3 - channel / 2;
    return Fill(count, length, Walk{buffer, phase + 4 * start, 4, 1}, out);
}

DDrStatus TRcBoardReadQW1066Buffer::FillLinear(bool eightChannels, int32_t internalChannel, MvPath path,
                                               int64_t start, int32_t count, void* out) const
{
    // A length of 100 times the samples up to the last one never wraps an
    // index.
    const auto length =
        static_cast<uint32_t>(std::clamp<int64_t>(100 * (start + int64_t{count}), 1, UINT32_MAX));
    if (eightChannels) {
        return Combine1_FRT9566Fill(internalChannel, start, count, length, out);
    }
    if (path == 0) {
        return Combine1_FRT1066Fill(internalChannel, start, count, length, out);
    }
    if (path >= 1 && path <= LastTwoAdcPath) {
        return Combine2_FRT1066Fill(internalChannel, path, start, count, length, out);
    }
    if (path > LastTwoAdcPath && path <= LastFourAdcPath) {
        return FillFourAdcsFrom(start, count, length, out);
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardReadQW1066Buffer::FillFourAdcsFrom(int64_t start, int32_t count, uint32_t length,
                                                     void* out) const
{
    if (start <= 0 || start % 2 == 0 || count <= 0) {
        return Combine4_FRT1066Fill(start, count, length, out);
    }
    // Four ADCs put an even sample in buffer 0 and the next one in the same
    // word of buffer 1: an odd first sample is the second of its word, and
    // the samples after it pair up from the next word on.
    if (out == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const int64_t word = start / 2;
    if (length == 0 || word % length >= m_words) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    auto* const samples = static_cast<uint8_t*>(out);
    const DDrStatus status = Combine4_FRT1066Fill(start + 1, count - 1, length, samples + sizeof(int16_t));
    if (status.GetSeverity() <= 1) {
        Store(samples, 0, SampleOf(m_buffers[Buffer1][static_cast<size_t>(word % length)]));
    }
    return status;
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
