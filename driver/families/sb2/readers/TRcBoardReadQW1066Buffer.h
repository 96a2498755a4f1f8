#pragma once

#include "DDrStatus.h"
#include "MvPath.h"

#include <cstdint>
#include <vector>

struct TRcChanConf;

// The two word buffers into which the QW1066 readers transfer both
// acquisition memories (or both FIFOs) of a board, and the routines that pick
// one channel's samples out of them. Each word holds one sample in its upper
// 16 bits. The samples go into the caller's untyped array, which may lie at
// any byte. A fill reduces every word index modulo the length of the circular
// segment image; an index that still falls outside the buffer refuses the
// whole fill before anything is written.
class TRcBoardReadQW1066Buffer
{
public:
    enum Buffer : int32_t
    {
        Buffer0 = 0,
        Buffer1 = 1
    };

    // The boards whose eight digitizer channels fill the buffers in turn.
    static constexpr int32_t EightChannelBoard = 8;
    // Paths 1 to 6 combine two ADCs, 7 to 10 four.
    static constexpr MvPath LastTwoAdcPath = 6;
    static constexpr MvPath LastFourAdcPath = 10;

    // Whether the channel's configuration gives it converters: the words of
    // a channel that the combination leaves out belong to other channels.
    static bool Acquires(const TRcChanConf& conf);

    explicit TRcBoardReadQW1066Buffer(int32_t words);
    virtual ~TRcBoardReadQW1066Buffer();

    uint32_t* GetDataP(Buffer buffer);
    const uint32_t* GetDataP(Buffer buffer) const;
    static constexpr int32_t GetElementSize() { return 4; }
    int32_t GetNbrWords() const { return m_words; }

    // Path 0: one ADC per channel, four channels over the two buffers.
    DDrStatus Combine1_FRT1066Fill(int32_t internalChannel, int64_t start, int32_t count, uint32_t length,
                                   void* out) const;
    // Paths 1 to 6: two ADCs on one channel, one buffer each.
    DDrStatus Combine2_FRT1066Fill(int32_t internalChannel, MvPath path, int64_t start, int32_t count,
                                   uint32_t length, void* out) const;
    // Paths 7 to 10: four ADCs on one channel, the buffers in turn.
    DDrStatus Combine4_FRT1066Fill(int64_t start, int32_t count, uint32_t length, void* out) const;
    // Boards of 8 digitizer channels: four channels in turn in each buffer.
    DDrStatus Combine1_FRT9566Fill(int32_t internalChannel, int64_t start, int32_t count, uint32_t length,
                                   void* out) const;

    // The readers' linear fill of count samples from sample start on (no
    // index wraps): the routine of an eight-channel board, else of the path;
    // a path above 10 is not supported.
    DDrStatus FillLinear(bool eightChannels, int32_t internalChannel, MvPath path, int64_t start,
                         int32_t count, void* out) const;
    // Paths 7 to 10 (four converters) from any first sample.
    DDrStatus FillFourAdcsFrom(int64_t start, int32_t count, uint32_t length, void* out) const;
    // How many words of each buffer the linear fill of count samples reads.
    static int64_t WordsOfLinearFill(bool eightChannels, MvPath path, int64_t count);

private:
    // Sample i takes word first + step * (i / lanes) of the buffer, or with
    // two lanes of buffer 0 for even i and buffer 1 for odd i.
    struct Walk
    {
        Buffer buffer;
        int64_t first;
        int64_t step;
        int64_t lanes;

        int64_t WordOf(int64_t i) const;
        Buffer BufferOf(int64_t i) const;
    };

    DDrStatus Fill(int32_t count, uint32_t length, const Walk& walk, void* out) const;
    DDrStatus FillFromNegativeWords(int32_t count, uint32_t length, const Walk& walk, void* out) const;

    int32_t m_words;
    std::vector<uint32_t> m_buffers[2];
};
