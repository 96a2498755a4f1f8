#pragma once

#include "MvAttributes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The delay generator's attributes as GftApi calls: each function turns an
// attribute name, a channel (1 to 8 the delay outputs, 9 "TRIG OUT", 0 the
// instrument) and a value into one library call with its unit conversion.
// Each gives 0 when the library succeeded, the library's code otherwise
// (reported at error level), and 0x800A2501 for a name or channel it does
// not serve. Amplitudes (volts to millivolts) and widths (seconds to
// nanoseconds) are rounded to 9 significant digits before the truncation,
// so that a value read writes back unchanged; NaN or a product past 32
// bits is refused with 0x800A2004 without a call.
class IS_GftAttributeMapper
{
public:
    // A range table with the storage its entries point into.
    class RangeTable
    {
    public:
        RangeTable() = default;
        RangeTable(const RangeTable&) = delete;
        RangeTable& operator=(const RangeTable&) = delete;

        const IviRangeTable& Table() const { return m_table; }

    private:
        friend class IS_GftAttributeMapper;
        void Finish();

        IviRangeTable m_table{};
        std::vector<IviRangeTableEntry> m_entries;
        std::vector<std::string> m_texts;
    };

    static int32_t GftWriteDouble(uint32_t handle, int32_t channel, const char* name, double value);
    static int32_t GftReadDouble(uint32_t handle, int32_t channel, const char* name, double* value);
    static int32_t GftWriteString(uint32_t handle, int32_t channel, const char* name, const char* text);
    // The library's text of the code that GftWriteString selects for a
    // text (the texts are told apart letter for letter, so "elec" selects
    // "Inactif"); empty for a name it does not serve.
    static std::string GftSelectedText(const char* name, const char* text);
    // Copies the text into the buffer of the given size (cut to fit).
    static int32_t GftReadString(uint32_t handle, int32_t channel, const char* name, char* buffer,
                                 size_t size);
    // Long attributes read 0 and write nothing.
    static int32_t GftAccessLong(uint32_t handle, int32_t channel, const char* name, int32_t* value);
    static int32_t GftAttributeRanges(const char* name, RangeTable& table);

    static void GftMakeIntervalRange(double minimum, double maximum, RangeTable& table);
    static void GftMakeDiscreteRange(const std::map<int32_t, std::string>& texts, RangeTable& table);
};
