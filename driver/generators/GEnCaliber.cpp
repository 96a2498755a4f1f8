#include "GEnCaliber.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UTlLogFile.h"
#include "Z_Exception.h"

namespace {

bool GEnCaliberGood(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

} // namespace

const TRcTor866CaliberDMY* GEnCaliber::GetDMY(uint32_t channel) const
{
    const auto record = m_dmy.find(channel);
    return record != m_dmy.end() ? &record->second : nullptr;
}

void GEnCaliber::SetDMY(uint32_t channel, const TRcTor866CaliberDMY& record)
{
    m_dmy[channel] = record;
}

void GEnCaliber::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) const
{
    for (const auto& [channel, record] : m_dmy) {
        record.CalCsvOutput(setup, logFile);
    }
    for (const auto& [channel, delay] : m_sampleDelays) {
        logFile.Printf(",,,,,,,,%u,Dac973x,SampleDelay,,,,,,%u\n", channel,
                       static_cast<unsigned>(delay.value));
    }
    for (const auto& [memory, caliber] : m_ddr2) {
        caliber.CalCsvOutput(setup, logFile);
    }
}

DDrStatus GEnCaliber::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    if (m_dmy.size() > MaxEntriesPerGroup || m_sampleDelays.size() > MaxEntriesPerGroup ||
        m_ddr2.size() > MaxEntriesPerGroup) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    DDrStatus status;
    try {
        for (const std::size_t count : {m_dmy.size(), m_sampleDelays.size(), m_ddr2.size()}) {
            buffer.PutUChar(static_cast<unsigned char>(count));
        }
        for (auto record = m_dmy.begin(); record != m_dmy.end() && GEnCaliberGood(status); ++record) {
            status.KeepWorse(record->second.CalSaveTo(buffer));
        }
        for (auto delay = m_sampleDelays.begin(); delay != m_sampleDelays.end() && GEnCaliberGood(status);
             ++delay) {
            buffer.PutUChar(delay->second.value);
        }
        for (auto caliber = m_ddr2.begin(); caliber != m_ddr2.end() && GEnCaliberGood(status); ++caliber) {
            status.KeepWorse(caliber->second.CalSaveTo(buffer));
        }
    } catch (const Z_Exception& exception) {
        status.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return status;
}

DDrStatus GEnCaliber::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus status;
    unsigned char counts[3] = {};
    for (unsigned char& count : counts) {
        status.KeepWorse(buffer.Get_u8(&count, TRcCalBinFileBufferIn::Advance));
    }
    m_dmy.clear();
    // A file's groups overwrite their keys and leave the others; kept values
    // put the whole set back, without what a failed load made since.
    if (buffer.IsKeptValues()) {
        m_sampleDelays.clear();
        m_ddr2.clear();
    }
    for (uint32_t key = 0; key < counts[0] && GEnCaliberGood(status); ++key) {
        TRcTor866CaliberDMY record;
        const DDrStatus read = record.CalLoadFrom(buffer);
        status.KeepWorse(read);
        if (!GEnCaliberGood(read)) {
            break;
        }
        m_dmy[key] = record;
    }
    for (uint32_t key = 0; key < counts[1] && GEnCaliberGood(status); ++key) {
        unsigned char value = 0;
        const DDrStatus read = buffer.Get_u8(&value, TRcCalBinFileBufferIn::Advance);
        status.KeepWorse(read);
        if (GEnCaliberGood(read)) {
            m_sampleDelays[key] = GEnDac973xCaliberSD{value};
        }
    }
    for (uint32_t key = 0; key < counts[2] && GEnCaliberGood(status); ++key) {
        GEnMemoryDDR2Caliber caliber;
        const DDrStatus read = caliber.CalLoadFrom(buffer);
        status.KeepWorse(read);
        if (GEnCaliberGood(read)) {
            m_ddr2[key] = caliber;
        }
    }
    return status;
}
