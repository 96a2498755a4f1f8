#pragma once

#include "GEnDac973xCaliberSD.h"
#include "GEnMemoryDDR2Caliber.h"
#include "TRcTor866CaliberDMY.h"

#include <cstdint>
#include <map>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcLUVSetup;
class UTlLogFile;

// The calibration values of a third-generation generator board: the delays
// of each DDR2 memory, by memory index; the DMY timing record of each
// channel's memory-controller chip and the DAC sample delay of each channel,
// by internal channel number. A channel without a record has none.
//
// In a calibration file: three count bytes (DMY records, sample delays,
// DDR2 records), then the records of each group in key order; loading gives
// the n-th record of a group the key n - 1.
class GEnCaliber
{
public:
    using DDR2Calibers = std::map<uint32_t, GEnMemoryDDR2Caliber>;
    using DMYRecords = std::map<uint32_t, TRcTor866CaliberDMY>;
    using SampleDelays = std::map<uint32_t, GEnDac973xCaliberSD>;

    // A count byte holds no more.
    static constexpr std::size_t MaxEntriesPerGroup = 255;

    GEnCaliber() = default;
    GEnCaliber(const GEnCaliber&) = default;
    GEnCaliber& operator=(const GEnCaliber&) = default;
    // A set copied aside moves in without allocating.
    GEnCaliber(GEnCaliber&&) noexcept = default;
    GEnCaliber& operator=(GEnCaliber&&) noexcept = default;
    virtual ~GEnCaliber() = default;

    virtual void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) const;
    // A group of more entries than its count byte holds is refused with
    // MORVANE_ERROR_BUFFER_OVERFLOW and nothing is written.
    virtual DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // Stops at the first error; what was read before stays. The DMY records
    // are emptied first, the other groups are overwritten key by key.
    virtual DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);

    // Null when the channel has no record.
    const TRcTor866CaliberDMY* GetDMY(uint32_t channel) const;
    void SetDMY(uint32_t channel, const TRcTor866CaliberDMY& record);

    DDR2Calibers& GetDDR2Calibers() { return m_ddr2; }
    const DDR2Calibers& GetDDR2Calibers() const { return m_ddr2; }
    DMYRecords& GetDMYRecords() { return m_dmy; }
    const DMYRecords& GetDMYRecords() const { return m_dmy; }
    SampleDelays& GetSampleDelays() { return m_sampleDelays; }
    const SampleDelays& GetSampleDelays() const { return m_sampleDelays; }

private:
    DDR2Calibers m_ddr2;
    DMYRecords m_dmy;
    SampleDelays m_sampleDelays;
};
