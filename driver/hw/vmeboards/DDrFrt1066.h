#pragma once

#include "DDrGltWindow.h"

#include <cstdint>

// Set-up of an FRT1066 module (a GLT9066 carrier with its ADC mezzanine):
// the carrier's initialisation, the TOR memory controllers, the FEN clock and
// trigger chip, the mezzanine's clock, lookup tables, FIR filter and ADC clock
// delays, the acquisition start and the FIFO fill, and the module's EEPROM
// zones. Mezzanine registers (0x4000-0x44FF) are reached with the mezzanine
// accesses (30 µs around each).
//
// The carrier sequences the FRT9566 shares take the model: it reads the TOR
// chips back and writes the AD9512 through the mezzanine accesses.
//
// EEPROM zones (byte addresses, each behind a header word that marks it
// valid): lookup table n at 168 + 44 n (ten floats), ADC clock delays of
// clock modes 1, 2, 4 at 344, 356, 368 (two words, two delays each, the first
// in bits 16-31), the FIR filter of type 2 or 4 at 380 or 712 (164
// coefficients, two a word, the first in bits 16-31). The header reads
// 0xFFFFFFFF while the data are written and after a failed data write.
class DDrFrt1066
{
public:
    enum class Model
    {
        Frt1066,
        Frt9566
    };

    static constexpr uint32_t MezzanineId = 0x401C;
    static constexpr uint32_t Adc0ClockDelay = 0x4048;
    static constexpr uint32_t Adc1ClockDelay = 0x4068;
    static constexpr uint32_t Mck = 0x40EC;
    static constexpr uint32_t MainCs = 0x4200;
    static constexpr uint32_t TimebaseCs = 0x421C;
    static constexpr uint32_t AcquisitionCs = 0x4220;
    static constexpr uint32_t AdcPhaseSt = 0x4224;
    static constexpr uint32_t LookupControl = 0x4230;
    static constexpr uint32_t LookupStatus = 0x4234;
    static constexpr uint32_t LookupData = 0x4238;
    static constexpr uint32_t FirControl = 0x4240;
    static constexpr uint32_t FirStatus = 0x4244;
    static constexpr uint32_t FirData = 0x4248;
    static constexpr uint32_t FirVersionId = 0x424C;
    static constexpr uint32_t MezzanineTemperature = 0x4260;
    static constexpr uint32_t FirmwareRevision = 0x427C;
    static constexpr uint32_t Adc2ClockDelay = 0x4448;
    static constexpr uint32_t Adc3ClockDelay = 0x4468;
    static constexpr uint32_t FirIdentity = 0x34A40000;
    static constexpr int32_t LookupEntries = 4096;
    static constexpr int32_t LookupCoefficients = 10;
    static constexpr int32_t FirCoefficients = 164;
    static constexpr uint32_t LookupHeader = 0xE0060001;
    static constexpr uint32_t DelaysHeader = 0xE0030001;
    static constexpr uint32_t FirHeaderPlain = 0xE0040001;
    static constexpr uint32_t FirHeaderEnciphered = 0xE0050001;
    static constexpr uint32_t InvalidHeader = 0xFFFFFFFF;

    explicit DDrFrt1066(const DDrGltWindow& window, Model model = Model::Frt1066)
        : m_window(window), m_model(model)
    {}

    // Zone addresses; -1 for a number outside the zones.
    static int32_t LookupZone(int32_t table);
    static int32_t DelaysZone(int32_t clockMode);
    static int32_t FirZone(int32_t type);
    // Entry i of the table of p(x) = c0 + c1 x + ... + c9 x^9 at x = i - 2048.
    static int16_t LookupEntry(const float* coefficients, int32_t index);

    int32_t Init() const;
    int32_t InitMezz(int32_t clockMode) const;
    int32_t InitLookup(int32_t table, const int16_t* entries, int32_t count) const;
    int32_t InitFir(const int16_t* coefficients, int32_t count, bool enciphered) const;
    int32_t ConfigTor(int32_t chip, int32_t depth, int32_t mode) const;
    int32_t ConfigFen(int32_t mode) const;
    int32_t ConfigTrig(int32_t source) const;
    int32_t ConfigMezz(int32_t mode) const;
    int32_t ConfigAdcDelays(const uint16_t* delays, int32_t count) const;
    int32_t StartAcquisition() const;
    int32_t FillFifo(int32_t wait, int32_t finish) const;
    int32_t ReadTemperature(int32_t* temperature) const;
    int32_t WriteLookup(int32_t table, const float* coefficients, int32_t count) const;
    int32_t ReadLookup(int32_t table, float* coefficients, int32_t count, int16_t* lookup,
                       int32_t lookupCount) const;
    int32_t WriteFir(int32_t type, int32_t kind, const int16_t* coefficients, int32_t count) const;
    int32_t ReadFir(int32_t type, int32_t kind, int16_t* coefficients, int32_t count) const;
    int32_t WriteAdcDelays(int32_t clockMode, const uint16_t* delays, int32_t count) const;
    int32_t ReadAdcDelays(int32_t clockMode, uint16_t* delays, int32_t count) const;

    // Polls both fill registers until bit 1 shows in both, at most 1000
    // times 1 µs apart; whether it came, and their last values.
    bool WaitFilled(uint32_t& first, uint32_t& second) const;
    // Clears a zone's header, writes its data, then its header (0xFFFFFFFF
    // when the data failed); the first failure.
    int32_t WriteZone(int32_t header, uint32_t valid, const uint32_t* words, int32_t bytes) const;
    // Reads a zone's header: 0 when it holds `valid`, EEPROM_NODATA when not.
    int32_t CheckZone(int32_t header, uint32_t valid, int32_t noData) const;

private:
    // Clears a busy engine (lookup or FIR); false when it stays busy.
    bool ClearEngine(uint32_t control, uint32_t status) const;
    // Starts an engine, sees it busy, sends the words in bits 16-31, sees it
    // done.
    int32_t LoadEngine(uint32_t control, uint32_t status, uint32_t data, uint32_t start, const int16_t* words,
                       int32_t count, int32_t busyError, int32_t stillBusyError) const;
    void Write(uint32_t offset, uint32_t value, int32_t microseconds = 0) const;

    DDrGltWindow m_window;
    Model m_model;
};
