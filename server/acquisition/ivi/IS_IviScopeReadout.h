#pragma once

#include "IS_D1ReadoutDescriptor.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IS_InstrumentBase;
class IS_Waveform;

// The read-out both scope machines share: the record length of the scope,
// the fetch buffer, the conversion factors and channel header of each
// channel, and the channel waveform arrays (one segment of the record
// length). Its calls stand inside the caller's session lock; each reads a
// channel's waveform in volts from the class driver into a slot of its
// array, converted to the array's sample size.
class IS_IviScopeReadout
{
public:
    static constexpr int32_t SegmentDescriptorSize = 16;
    // The pool hands out blocks 0 and 1: an array has at least these.
    static constexpr int32_t MinimumBlocks = 2;

    IS_IviScopeReadout(IS_InstrumentBase& instrument, std::vector<uint8_t>& channelFlags,
                       int32_t channelCount);
    ~IS_IviScopeReadout();
    IS_IviScopeReadout(const IS_IviScopeReadout&) = delete;
    IS_IviScopeReadout& operator=(const IS_IviScopeReadout&) = delete;

    // The record length, the sample size and the factors from the settings
    // and the scope, and the waveform arrays of blocks blocks (at least 2)
    // of the flagged channels; flagAll first flags every valid channel. The
    // instrument's arrays are released when one cannot be had (0x800A2003).
    int32_t Prepare(int32_t blocks, bool flagAll, const char* runMode);
    // Reads channel n's last acquisition into the block: converted
    // samples, the segment's record, the data descriptor and the block
    // header (live reads also feed the persistence). Gives the fetch's
    // status; a live read stops at a warning, a shot converts the channel
    // anyway (and reports every fetch). 0x000A2004 without an array or a
    // scope, or when the block's slot cannot hold the record.
    int32_t ReadChannel(int32_t channel, int32_t block, bool live);

    // The scope's acquisition aborted inside its session lock; the status.
    static int32_t Abort(IS_InstrumentBase& instrument);
    // A step's failing status reported with the session handle:
    // "<step>: handle '<session>'".
    static void ReportStep(const char* step, uint32_t session, int32_t status);

    int32_t RecordLength() const { return m_recordLength; }
    int32_t SampleSize() const { return m_sampleSize; }
    const IS_D1ReadoutDescriptor& Header(int32_t channel) const;
    // The channel's array; null before it was prepared or out of range.
    const IS_Waveform* Waveform(int32_t channel) const;
    // False when the array of a flagged channel is no longer the one the
    // memory manager holds under its name (the other machine of the scope
    // took the name with another layout): the read-out must be prepared
    // again, or its reads would reach no client.
    bool HoldsRegisteredArrays() const;
    double Gain(int32_t channel) const { return m_gains.at(static_cast<size_t>(channel - 1)); }
    double Offset(int32_t channel) const { return m_offsets.at(static_cast<size_t>(channel - 1)); }
    // The bytes of one channel's data on disk.
    int64_t ChannelDataBytes() const { return int64_t{m_recordLength} * m_sampleSize; }

private:
    QString ArrayName(int32_t channel) const;

    IS_InstrumentBase& m_instrument;
    std::vector<uint8_t>& m_channelFlags;
    std::vector<std::shared_ptr<IS_Waveform>> m_waveforms;
    int32_t m_recordLength = 1000;
    std::vector<double> m_fetchBuffer;
    std::vector<double> m_gains;
    std::vector<double> m_offsets;
    std::vector<IS_D1ReadoutDescriptor> m_headers;
    int32_t m_sampleSize = 1;
};
