#include "DDrFrt9566.h"

#include "DDrGltEeprom.h"
#include "MvStatusCodes.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 8> AdcSetup{0x6C000000, 0x80000000, 0x88000000, 0x20000000,
                                           0x58000000, 0x60000000, 0x50000000, 0x6C050000};
constexpr std::array<uint32_t, 6> TestModes{0, 0x100000, 0x200000, 0x1000000, 0x2000000, 0x10000000};

} // namespace

int32_t DDrFrt9566::TimebaseResult() const
{
    return m_window.ReadMezzanine(TimebaseCs) == 0x00FF0000 ? 0 : UD_ERROR_FRT9566_TIMEBASE;
}

int32_t DDrFrt9566::FifoCheck() const
{
    const uint32_t input = m_window.ReadMezzanine(AdcInputSt);
    const uint32_t inputFifo = m_window.ReadMezzanine(InputFifoSt);
    const uint32_t outputFifo = m_window.ReadMezzanine(OutputFifoSt);
    m_window.ReadMezzanine(MainCs);
    int32_t result = 0;
    if ((input & 0xFFFF0000) != 0) {
        result = UD_ERROR_FRT9566_FRAME_PATTERN;
    }
    if (inputFifo != 0) {
        result = UD_ERROR_FRT9566_INPUT_FIFO;
    }
    if (outputFifo != 0) {
        result = UD_ERROR_FRT9566_OUTPUT_FIFO;
    }
    return result;
}

int32_t DDrFrt9566::InitMezz() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.WriteMezzanine(ClockDistribution, 0x20000);
    DDrGltWindow::Delay(500000);
    m_window.ReadMezzanine(TimebaseCs);
    for (const uint32_t adc : {Adc0Control, Adc1Control}) {
        m_window.WriteMezzanine(adc, 0x4000000);
        m_window.WriteMezzanine(adc, 0);
        DDrGltWindow::Delay(1000);
        for (const uint32_t value : AdcSetup) {
            m_window.WriteMezzanine(adc, value);
        }
    }
    m_window.WriteMezzanine(MainCs, 0x10000);
    m_window.WriteMezzanine(MainCs, 0);
    m_window.ReadMezzanine(MezzanineId);
    m_window.ReadMezzanine(FirmwareRevision);
    int32_t result = TimebaseResult();
    m_window.WriteMezzanine(TestCs, 0);
    m_window.WriteMezzanine(Adc0DataCtrl, 0x30000);
    m_window.WriteMezzanine(Adc1DataCtrl, 0x30000);
    const int32_t fifo = FifoCheck();
    if (fifo != 0) {
        result = fifo;
    }
    return result;
}

int32_t DDrFrt9566::PrepareMezz() const
{
    m_window.WriteMezzanine(MainCs, 0x10000);
    m_window.WriteMezzanine(MainCs, 0);
    DDrGltWindow::Delay(1);
    const int32_t result = TimebaseResult();
    m_window.WriteMezzanine(Adc0DataCtrl, 0x30000);
    m_window.WriteMezzanine(Adc1DataCtrl, 0x30000);
    DDrGltWindow::Delay(10);
    m_window.WriteMezzanine(AcquisitionCs, 0);
    return result;
}

int32_t DDrFrt9566::ConfigMezz(int32_t mode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (mode < 0 || mode > 5) {
        return UD_ERROR_FRT9566_BAD_ARGUMENT;
    }
    int32_t result = PrepareMezz();
    m_window.WriteMezzanine(TestCs, TestModes[static_cast<size_t>(mode)]);
    if (mode == 0) {
        const int32_t fifo = FifoCheck();
        if (fifo != 0) {
            result = fifo;
        }
    }
    return result;
}

int32_t DDrFrt9566::ConfigMezzWc(const uint16_t* pairs) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    int32_t result = PrepareMezz();
    m_window.WriteMezzanine(TestCs, 0);
    if (pairs != nullptr) {
        for (uint32_t i = 0; i < static_cast<uint32_t>(Records); ++i) {
            const uint32_t gain = pairs[2 * i] != 0 ? pairs[2 * i] : 1;
            m_window.WriteMezzanine(GainOffsetValue, static_cast<uint32_t>(pairs[2 * i + 1]) << 16);
            m_window.WriteMezzanine(GainOffsetCtrl, (i << 16) | 0x10000000);
            m_window.WriteMezzanine(GainOffsetCtrl, 0);
            m_window.WriteMezzanine(GainOffsetValue, gain << 16);
            m_window.WriteMezzanine(GainOffsetCtrl, (i << 16) | 0x1000000);
            m_window.WriteMezzanine(GainOffsetCtrl, 0);
        }
    }
    DDrGltWindow::Delay(1000);
    const int32_t fifo = FifoCheck();
    if (fifo != 0) {
        result = fifo;
    }
    return result;
}

int32_t DDrFrt9566::StartAcquisition() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.Write(0x368, 0x50000);
    m_window.Write(0x360, 0x10000, 1000);
    const uint32_t test = m_window.ReadMezzanine(TestCs);
    if ((test & 0x13300000) != 0) {
        m_window.WriteMezzanine(TestCs, test | 0x10000);
    } else {
        m_window.WriteMezzanine(AcquisitionCs, 0x10000);
    }
    DDrGltWindow::Delay(1);
    const uint32_t input = m_window.ReadMezzanine(AdcInputSt);
    const uint32_t inputFifo = m_window.ReadMezzanine(InputFifoSt);
    const uint32_t outputFifo = m_window.ReadMezzanine(OutputFifoSt);
    const uint32_t main = m_window.ReadMezzanine(MainCs);
    if (inputFifo != 0) {
        return UD_ERROR_FRT9566_INPUT_FIFO;
    }
    if (outputFifo != 0) {
        return UD_ERROR_FRT9566_OUTPUT_FIFO;
    }
    if ((main & 0x30000) != 0x10000) {
        return UD_ERROR_FRT9566_CLEAR_ADC;
    }
    return input != 0xF0F00000 ? UD_ERROR_FRT9566_FRAME_PATTERN : 0;
}

int32_t DDrFrt9566::StopAcquisition() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.WriteMezzanine(AcquisitionCs, 0);
    DDrGltWindow::Delay(1);
    m_window.Write(0x368, 0x50000);
    m_window.Write(0x360, 0x800000, 1000);
    return 0;
}

int32_t DDrFrt9566::FillFifo(int32_t wait, int32_t finish) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.Write(0x2310, 0x08000008);
    m_window.Write(0x2314, 0x08000008);
    m_window.Write(0x2310, 0x40600008);
    m_window.Write(0x2314, 0x40600008);
    m_window.Write(0x2310, 0x50600008);
    bool filled = true;
    if (wait != 0) {
        uint32_t first = 0;
        uint32_t second = 0;
        filled = m_carrier.WaitFilled(first, second);
    }
    if (finish != 0) {
        m_window.Write(0x2310, 8);
        m_window.Write(0x2314, 8);
    }
    return filled ? 0 : -1;
}

int32_t DDrFrt9566::WriteCaliber(const uint16_t* pairs) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (pairs == nullptr) {
        return UD_ERROR_FRT9566_BAD_ARGUMENT;
    }
    std::array<uint32_t, Records * RecordWords> words{};
    for (size_t i = 0; i < static_cast<size_t>(Records); ++i) {
        words[RecordWords * i] = RecordHeader;
        words[RecordWords * i + 1] = (static_cast<uint32_t>(pairs[2 * i]) << 16) | pairs[2 * i + 1];
    }
    // The records span several EEPROM pages, written one after the other
    // from the first: a write that stops part-way leaves the pages after the
    // stop with the former records, whose headers are as valid as the new
    // ones. The first record's header goes out invalid with the first page
    // and is made valid only once every record is stored, so that a stopped
    // write reads as no calibration rather than as a mixture of two.
    const DDrGltEeprom eeprom(m_window);
    words[0] = InvalidHeader;
    if (const int32_t written =
            eeprom.Write(CaliberAddress, words.data(), static_cast<int32_t>(4 * words.size()));
        written != 0) {
        return written;
    }
    const uint32_t valid = RecordHeader;
    return eeprom.Write(CaliberAddress, &valid, 4);
}

int32_t DDrFrt9566::ReadCaliber(uint16_t* pairs) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    std::array<uint32_t, Records * RecordWords> words{};
    const int32_t read =
        DDrGltEeprom(m_window).Read(CaliberAddress, words.data(), static_cast<int32_t>(4 * words.size()));
    if (read != 0) {
        return read;
    }
    for (size_t i = 0; i < static_cast<size_t>(Records); ++i) {
        if (words[RecordWords * i] != RecordHeader) {
            return UD_ERROR_FRT9566_EEPROM_NODATA;
        }
    }
    if (pairs != nullptr) {
        for (size_t i = 0; i < static_cast<size_t>(Records); ++i) {
            pairs[2 * i] = static_cast<uint16_t>(words[RecordWords * i + 1] >> 16);
            pairs[2 * i + 1] = static_cast<uint16_t>(words[RecordWords * i + 1] & 0xFFFF);
        }
    }
    return 0;
}
