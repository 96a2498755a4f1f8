#include "DDrFrt1066.h"

#include "DDrGltEeprom.h"
#include "MvStatusCodes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Word
{
    uint32_t offset;
    uint32_t value;
};

constexpr std::array<Word, 15> Ad9512Steps{{{0xB80, 0x100000},
                                            {0xB84, 0x10000},
                                            {0xB88, 0},
                                            {0xB8C, 0},
                                            {0xB90, 0x3000000},
                                            {0xB94, 0x2020000},
                                            {0xB9C, 0},
                                            {0xBA0, 0},
                                            {0xBA4, 0x80000000},
                                            {0xBA8, 0},
                                            {0xBAC, 0},
                                            {0xB98, 0x5000000},
                                            {0xBB0, 0},
                                            {0xBB4, 0x10000},
                                            {0xBB4, 0x10000}}};

constexpr std::array<Word, 15> FenSteps{{{0x1A08, 0x2000000},
                                         {0x1A0C, 0},
                                         {0x1A10, 0x70000},
                                         {0x1A14, 0x800000},
                                         {0x1A18, 0x800000},
                                         {0x1A1C, 0x800000},
                                         {0x1A20, 0x800000},
                                         {0x1A24, 0},
                                         {0x1A28, 0},
                                         {0x1B00, 0},
                                         {0x1A2C, 0x100000},
                                         {0x1A30, 0},
                                         {0x1A34, 0x400000},
                                         {0xA14, 0x8000000},
                                         {0x1A38, 0x6F30000}}};

constexpr uint32_t EngineBusy = 1u << 16;
constexpr uint32_t FillMask = 0xAD1FFFF4;
constexpr uint32_t FillFirst = 0x2310;
constexpr uint32_t FillSecond = 0x2314;
constexpr int32_t FillPolls = 1000;
constexpr int32_t DelaysZoneBytes = 8;

std::array<uint32_t, DDrFrt1066::LookupCoefficients> FloatWords(const float* coefficients)
{
    std::array<uint32_t, DDrFrt1066::LookupCoefficients> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        std::memcpy(&words[i], &coefficients[i], sizeof(float));
    }
    return words;
}

} // namespace

int32_t DDrFrt1066::LookupZone(int32_t table)
{
    return table >= 0 && table <= 3 ? 168 + 44 * table : -1;
}

int32_t DDrFrt1066::DelaysZone(int32_t clockMode)
{
    switch (clockMode) {
    case 1:
        return 344;
    case 2:
        return 356;
    case 4:
        return 368;
    default:
        return -1;
    }
}

int32_t DDrFrt1066::FirZone(int32_t type)
{
    if (type == 2) {
        return 380;
    }
    return type == 4 ? 712 : -1;
}

int16_t DDrFrt1066::LookupEntry(const float* coefficients, int32_t index)
{
    const long double x = static_cast<long double>(index - 2048);
    long double p = coefficients[LookupCoefficients - 1];
    for (int32_t k = LookupCoefficients - 2; k >= 0; --k) {
        p = p * x + coefficients[k];
    }
    // Half away from zero, as the driver's own table of the same polynomial:
    // adding a half and cutting toward zero would raise every negative code
    // by one (a polynomial of -1 giving 0).
    const long double v = p < 0.0L ? p - 0.5L : p + 0.5L;
    if (std::isnan(v)) {
        return 0;
    }
    if (v < -2048.0L) {
        return -32768;
    }
    if (v > 2047.0L) {
        return 32752;
    }
    return static_cast<int16_t>(static_cast<int32_t>(std::trunc(v)) * 16);
}

void DDrFrt1066::Write(uint32_t offset, uint32_t value, int32_t microseconds) const
{
    m_window.Write(offset, value, microseconds);
}

int32_t DDrFrt1066::Init() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const bool frt9566 = m_model == Model::Frt9566;
    Write(0x300, 0x20000, 30);
    Write(0x300, 0x40000, 30);
    Write(0x300, 0, 500);
    Write(0x330, 0x2000000);
    Write(0x330, 0, 10000);
    if (frt9566) {
        m_window.Read(0x107C);
        m_window.Read(0x117C);
    }
    Write(0x30C, 0x400A0000, 500000);
    Write(0xB34, 0);
    Write(0xB34, 0x100000);
    Write(0x1A00, 0x330000);
    Write(0x1A38, 0x6F30000, 250);
    Write(0xB2C, 0x1FFE8300);
    Write(0xB28, 0x1FFE8200);
    Write(0xB20, 0x400);
    Write(0xB24, 0x20190100);
    Write(0xB30, 0x82200000, 500000);
    const auto clock = [this, frt9566](uint32_t offset, uint32_t value) {
        if (frt9566) {
            m_window.WriteMezzanine(offset, value);
        } else {
            Write(offset, value);
        }
    };
    clock(0xB80, 0x300000);
    if (frt9566) {
        DDrGltWindow::Delay(DDrGltWindow::MezzanineWaitMicroseconds);
    }
    for (const Word& step : Ad9512Steps) {
        clock(step.offset, step.value);
    }
    for (const uint32_t offset : {0xBA8u, 0xBACu}) {
        if (frt9566) {
            m_window.ReadMezzanine(offset);
        } else {
            m_window.Read(offset);
        }
    }
    Write(0xB60, 0x80000000);
    Write(0xB68, 0x80000000);
    Write(0x368, 0x50000);
    return 0;
}

int32_t DDrFrt1066::InitMezz(int32_t clockMode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.ReadMezzanine(MezzanineId);
    m_window.ReadMezzanine(FirmwareRevision);
    uint32_t mode = 0;
    switch (clockMode) {
    case 1:
        mode = 0x70000;
        break;
    case 2:
        mode = 0x30000;
        break;
    case 4:
        mode = 0x10000;
        break;
    default:
        return UD_ERROR_FRT1066_CLOCK_MODE;
    }
    m_window.WriteMezzanine(Mck, 0);
    DDrGltWindow::Delay(100);
    m_window.WriteMezzanine(Mck, mode | 0x1000000);
    DDrGltWindow::Delay(100);
    m_window.WriteMezzanine(Mck, mode | 0x1100000);
    DDrGltWindow::Delay(1000);
    m_window.WriteMezzanine(MainCs, 0x10000);
    DDrGltWindow::Delay(100);
    m_window.WriteMezzanine(MainCs, 0);
    DDrGltWindow::Delay(100000);
    m_window.ReadMezzanine(TimebaseCs);
    for (const uint32_t delay : {Adc0ClockDelay, Adc1ClockDelay, Adc2ClockDelay, Adc3ClockDelay}) {
        m_window.WriteMezzanine(delay, 0x80000000);
    }
    m_window.ReadMezzanine(MainCs);
    m_window.ReadMezzanine(AdcPhaseSt);
    return 0;
}

bool DDrFrt1066::ClearEngine(uint32_t control, uint32_t status) const
{
    if ((m_window.ReadMezzanine(status) & EngineBusy) == 0) {
        return true;
    }
    m_window.WriteMezzanine(control, 0x20000);
    return (m_window.ReadMezzanine(status) & EngineBusy) == 0;
}

int32_t DDrFrt1066::LoadEngine(uint32_t control, uint32_t status, uint32_t data, uint32_t start,
                               const int16_t* words, int32_t count, int32_t busyError,
                               int32_t stillBusyError) const
{
    m_window.WriteMezzanine(control, start);
    const int32_t result = (m_window.ReadMezzanine(status) & EngineBusy) != 0 ? 0 : busyError;
    for (int32_t i = 0; i < count; ++i) {
        m_window.WriteMezzanine(data, static_cast<uint32_t>(static_cast<uint16_t>(words[i])) << 16);
    }
    return (m_window.ReadMezzanine(status) & EngineBusy) != 0 ? stillBusyError : result;
}

int32_t DDrFrt1066::InitLookup(int32_t table, const int16_t* entries, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (table < 0 || table > 3) {
        return UD_ERROR_FRT1066_LOOKUP_TABLE;
    }
    if (entries == nullptr || count != LookupEntries) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    if (!ClearEngine(LookupControl, LookupStatus)) {
        return UD_ERROR_FRT1066_LOOKUP_BUSY;
    }
    return LoadEngine(LookupControl, LookupStatus, LookupData,
                      (static_cast<uint32_t>(table & 3) << 18) + 0x10000, entries, count,
                      UD_ERROR_FRT1066_LOOKUP_BUSY, UD_ERROR_FRT1066_LOOKUP_STILL_BUSY);
}

int32_t DDrFrt1066::InitFir(const int16_t* coefficients, int32_t count, bool enciphered) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (coefficients == nullptr) {
        return UD_ERROR_FRT1066_FIR_NO_COEFFICIENTS;
    }
    if (count != FirCoefficients) {
        return UD_ERROR_FRT1066_FIR_COUNT;
    }
    if (!ClearEngine(FirControl, FirStatus)) {
        return UD_ERROR_FRT1066_FIR_BUSY;
    }
    if (m_window.ReadMezzanine(FirVersionId) != FirIdentity) {
        return UD_ERROR_FRT1066_FIR_ID;
    }
    return LoadEngine(FirControl, FirStatus, FirData, enciphered ? 0x90000 : 0x10000, coefficients, count,
                      UD_ERROR_FRT1066_FIR_BUSY, UD_ERROR_FRT1066_FIR_STILL_BUSY);
}

int32_t DDrFrt1066::ConfigTor(int32_t chip, int32_t depth, int32_t mode) const
{
    if (m_window.IsNull() || chip < 0 || chip > 1 || mode != 1) {
        return -1;
    }
    const uint32_t base = chip == 0 ? 0x1000 : 0x1100;
    const auto put = [this, base](uint32_t offset, uint32_t value) { Write(base + offset, value); };
    for (uint32_t offset = 0; offset <= 0x14; offset += 4) {
        put(offset, 0);
    }
    for (uint32_t offset = 0x30; offset <= 0x44; offset += 4) {
        put(offset, 0);
    }
    for (const uint32_t offset : {0x20u, 0x18u, 0x1Cu, 0x2Cu, 0x24u, 0x28u}) {
        put(offset, 0);
    }
    put(0x80, 0x87FE0);
    put(0x84, 0x2008073);
    for (uint32_t offset = 0x88; offset <= 0x9C; offset += 4) {
        put(offset, 0);
    }
    put(0xA0, 0x40FF0000);
    for (const uint32_t offset : {0xA4u, 0xB4u, 0xACu, 0xB8u, 0xB0u, 0xDCu, 0xD8u}) {
        put(offset, 0);
    }
    put(0xBC, 0x3FFE0);
    put(0xC0, 0x3FFE0);
    for (const uint32_t offset : {0xC8u, 0xCCu, 0xD0u}) {
        put(offset, static_cast<uint32_t>(depth) + 6);
    }
    put(0xD4, 0);
    put(0xF0, chip == 0 ? 0x10C8011 : 0x1008031);
    put(0xE8, 0);
    put(0xEC, 0);
    put(0xF4, 0x4400000);
    put(0xE0, 0x10000000);
    put(0xE4, 0x10000000);
    put(0xF8, 0);
    put(0x5C, 0);
    put(0x64, 0x161212);
    put(0xA8, 0x1020000);
    put(0xA8, 0x2020000);
    put(0xA8, 0x2042E);
    if (m_model == Model::Frt9566) {
        m_window.Read(base + 0x7C);
        m_window.Read(base + 0x7C);
    }
    return 0;
}

int32_t DDrFrt1066::ConfigFen(int32_t mode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const uint32_t first = m_model == Model::Frt9566 ? 0x400A0000 : 0x40080000;
    Write(0x30C, mode == 1 ? first : 0x400C0000, 100000);
    Write(0x1A00, 0x330000);
    Write(0x1A04, mode == 1 ? 0x3820000 : 0x31B0000);
    for (const Word& step : FenSteps) {
        Write(step.offset, step.value);
    }
    DDrGltWindow::Delay(20000);
    return 0;
}

int32_t DDrFrt1066::ConfigTrig(int32_t source) const
{
    if (m_window.IsNull() || source < 0 || source > 1) {
        return -1;
    }
    Write(0xA10, 0x80000000);
    Write(0xA00, 0);
    Write(0xA08, 0);
    Write(0x1A2C, source == 0 ? 0x100000 : 0);
    Write(0x368, 0x50000, 20000);
    Write(0xB30, 0x82200000, 500000);
    return 0;
}

int32_t DDrFrt1066::ConfigMezz(int32_t mode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (mode < 0 || mode > 2) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    m_window.WriteMezzanine(AcquisitionCs, mode == 0 ? 0x10000 : 0);
    DDrGltWindow::Delay(10000);
    m_window.ReadMezzanine(MainCs);
    m_window.ReadMezzanine(AdcPhaseSt);
    return 0;
}

int32_t DDrFrt1066::ConfigAdcDelays(const uint16_t* delays, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (delays == nullptr || count != 4) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const std::array<uint32_t, 4> registers{Adc0ClockDelay, Adc3ClockDelay, Adc1ClockDelay, Adc2ClockDelay};
    for (size_t i = 0; i < registers.size(); ++i) {
        m_window.WriteMezzanine(registers[i], static_cast<uint32_t>(delays[i]) << 16);
    }
    return 0;
}

int32_t DDrFrt1066::StartAcquisition() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if ((m_window.ReadMezzanine(MainCs) & 0x30000) != 0) {
        return -1;
    }
    Write(0x368, 0x50000);
    Write(0x360, 0x10000, 100000);
    m_window.Read(0x300);
    m_window.ReadMezzanine(MainCs);
    m_window.ReadMezzanine(AdcPhaseSt);
    return 0;
}

bool DDrFrt1066::WaitFilled(uint32_t& first, uint32_t& second) const
{
    for (int32_t i = 0; i < FillPolls; ++i) {
        DDrGltWindow::Delay(1);
        first = m_window.Read(FillFirst);
        second = m_window.Read(FillSecond);
        if ((first & second & 2) != 0) {
            return true;
        }
    }
    return false;
}

int32_t DDrFrt1066::FillFifo(int32_t wait, int32_t finish) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    m_window.Read(0x300);
    m_window.ReadMezzanine(MainCs);
    const uint32_t a = m_window.Read(FillFirst) & FillMask;
    const uint32_t b = m_window.Read(FillSecond) & FillMask;
    Write(FillFirst, a | 8);
    Write(FillSecond, b | 8);
    Write(FillFirst, a | 0x2000008);
    Write(FillSecond, b | 0x2000008);
    Write(FillFirst, a | 0x40600008);
    Write(FillSecond, b | 0x40600008);
    Write(FillFirst, a | 0x50600008);
    if (wait == 0) {
        return 0;
    }
    uint32_t first = 0;
    uint32_t second = 0;
    const bool filled = WaitFilled(first, second);
    if (finish != 0) {
        Write(FillFirst, (first & FillMask) | 8);
        Write(FillSecond, (second & FillMask) | 8);
    }
    return filled ? 0 : -1;
}

int32_t DDrFrt1066::ReadTemperature(int32_t* temperature) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const auto value = static_cast<int32_t>(m_window.ReadMezzanine(MezzanineTemperature));
    if (temperature != nullptr) {
        *temperature = value / 0x100000;
    }
    return 0;
}

int32_t DDrFrt1066::WriteZone(int32_t header, uint32_t valid, const uint32_t* words, int32_t bytes) const
{
    const DDrGltEeprom eeprom(m_window);
    // The header of a zone rewritten stays valid while its data change
    // unless it is cleared first: a write that stops part-way, and whose
    // clearing header afterwards is not stored either, would leave the old
    // header over a mixture of old and new data.
    const uint32_t cleared = InvalidHeader;
    if (const int32_t code = eeprom.Write(header, &cleared, 4); code != 0) {
        return code;
    }
    const int32_t written = eeprom.Write(header + 4, words, bytes);
    const uint32_t mark = written != 0 ? InvalidHeader : valid;
    const int32_t marked = eeprom.Write(header, &mark, 4);
    return written != 0 ? written : marked;
}

int32_t DDrFrt1066::CheckZone(int32_t header, uint32_t valid, int32_t noData) const
{
    uint32_t word = 0;
    const int32_t read = DDrGltEeprom(m_window).Read(header, &word, 4);
    if (read != 0) {
        return read;
    }
    return word != valid ? noData : 0;
}

int32_t DDrFrt1066::WriteLookup(int32_t table, const float* coefficients, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = LookupZone(table);
    if (zone < 0) {
        return UD_ERROR_FRT1066_LOOKUP_TABLE;
    }
    if (coefficients == nullptr || count != LookupCoefficients) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const auto words = FloatWords(coefficients);
    return WriteZone(zone, LookupHeader, words.data(), 4 * LookupCoefficients);
}

int32_t DDrFrt1066::ReadLookup(int32_t table, float* coefficients, int32_t count, int16_t* lookup,
                               int32_t lookupCount) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = LookupZone(table);
    if (zone < 0) {
        return UD_ERROR_FRT1066_LOOKUP_TABLE;
    }
    if ((coefficients != nullptr && count != LookupCoefficients) ||
        (lookup != nullptr && lookupCount != LookupEntries)) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const int32_t checked = CheckZone(zone, LookupHeader, UD_ERROR_FRT1066_EEPROM_NODATA);
    if (checked != 0 || (coefficients == nullptr && lookup == nullptr)) {
        return checked;
    }
    std::array<uint32_t, LookupCoefficients> words{};
    const int32_t read = DDrGltEeprom(m_window).Read(zone + 4, words.data(), 4 * LookupCoefficients);
    if (read != 0) {
        return read;
    }
    std::array<float, LookupCoefficients> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        std::memcpy(&values[i], &words[i], sizeof(float));
    }
    if (coefficients != nullptr) {
        std::memcpy(coefficients, values.data(), sizeof values);
    }
    if (lookup != nullptr) {
        for (int32_t i = 0; i < LookupEntries; ++i) {
            lookup[i] = LookupEntry(values.data(), i);
        }
    }
    return 0;
}

int32_t DDrFrt1066::WriteFir(int32_t type, int32_t kind, const int16_t* coefficients, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = FirZone(type);
    if (zone < 0 || (kind != 0 && kind != 1) || coefficients == nullptr || count != FirCoefficients) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    std::array<uint32_t, FirCoefficients / 2> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = (static_cast<uint32_t>(static_cast<uint16_t>(coefficients[2 * i])) << 16) |
                   static_cast<uint16_t>(coefficients[2 * i + 1]);
    }
    return WriteZone(zone, kind == 0 ? FirHeaderPlain : FirHeaderEnciphered, words.data(),
                     2 * FirCoefficients);
}

int32_t DDrFrt1066::ReadFir(int32_t type, int32_t kind, int16_t* coefficients, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = FirZone(type);
    if (zone < 0 || (kind != 0 && kind != 1) || (coefficients != nullptr && count != FirCoefficients)) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const int32_t checked =
        CheckZone(zone, kind == 0 ? FirHeaderPlain : FirHeaderEnciphered, UD_ERROR_FRT1066_EEPROM_NODATA);
    if (checked != 0 || coefficients == nullptr) {
        return checked;
    }
    std::array<uint32_t, FirCoefficients / 2> words{};
    const int32_t read = DDrGltEeprom(m_window).Read(zone + 4, words.data(), 2 * FirCoefficients);
    if (read != 0) {
        return read;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        coefficients[2 * i] = static_cast<int16_t>(words[i] >> 16);
        coefficients[2 * i + 1] = static_cast<int16_t>(words[i] & 0xFFFF);
    }
    return 0;
}

int32_t DDrFrt1066::WriteAdcDelays(int32_t clockMode, const uint16_t* delays, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = DelaysZone(clockMode);
    if (zone < 0 || delays == nullptr || count != 4) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const std::array<uint32_t, 2> words{(static_cast<uint32_t>(delays[0]) << 16) | delays[1],
                                        (static_cast<uint32_t>(delays[2]) << 16) | delays[3]};
    return WriteZone(zone, DelaysHeader, words.data(), DelaysZoneBytes);
}

int32_t DDrFrt1066::ReadAdcDelays(int32_t clockMode, uint16_t* delays, int32_t count) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const int32_t zone = DelaysZone(clockMode);
    if (zone < 0 || (delays != nullptr && count != 4)) {
        return UD_ERROR_FRT1066_BAD_ARGUMENT;
    }
    const int32_t checked = CheckZone(zone, DelaysHeader, UD_ERROR_FRT1066_EEPROM_NODATA);
    if (checked != 0 || delays == nullptr) {
        return checked;
    }
    std::array<uint32_t, 2> words{};
    const int32_t read = DDrGltEeprom(m_window).Read(zone + 4, words.data(), DelaysZoneBytes);
    if (read != 0) {
        return read;
    }
    for (size_t i = 0; i < 4; ++i) {
        delays[i] = static_cast<uint16_t>(i % 2 == 0 ? words[i / 2] >> 16 : words[i / 2] & 0xFFFF);
    }
    return 0;
}
