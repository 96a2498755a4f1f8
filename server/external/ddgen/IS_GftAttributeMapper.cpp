#include "IS_GftAttributeMapper.h"

#include "IS_GftApiMapper.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "UTlFunc.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int32_t ProductDigits = 9;
constexpr double Millivolts = 1000.0;
constexpr double Nanoseconds = 1e9;
constexpr int32_t LastOpticalInput = 7;

bool Is(const char* name, const char* expected)
{
    return std::strcmp(name, expected) == 0;
}

int32_t Checked(const char* function, int32_t code)
{
    return IS_GftApiMapper::instance()->Checked(function, code);
}

// The value in the library's integer unit, or false when it cannot be one.
bool ToLibraryUnit(double value, double factor, int32_t* out)
{
    const double product = IS_RoundToDigits(value * factor, ProductDigits);
    if (!UTlFunc::TruncFits_f64Tos32(product)) {
        return false;
    }
    *out = static_cast<int32_t>(std::trunc(product));
    return true;
}

void CopyText(const char* text, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
}

std::string SelectionText(int32_t code)
{
    if (code == 0) {
        return "Inactif";
    }
    if (code == 1) {
        return "Elec";
    }
    return "Optique" + std::to_string(code);
}

int32_t SelectionCode(const char* text)
{
    for (int32_t code = 1; code <= LastOpticalInput; ++code) {
        if (SelectionText(code) == text) {
            return code;
        }
    }
    return 0;
}

} // namespace

void IS_GftAttributeMapper::RangeTable::Finish()
{
    IviRangeTableEntry end{};
    end.cmdString = IVI_RANGE_TABLE_END_STRING;
    m_entries.push_back(end);
    m_table.rangeValues = m_entries.data();
}

int32_t IS_GftAttributeMapper::GftWriteDouble(uint32_t handle, int32_t channel, const char* name,
                                              double value)
{
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    if (Is(name, "gft_width") || Is(name, "gft_amplitude")) {
        const bool width = Is(name, "gft_width");
        int32_t converted = 0;
        if (!ToLibraryUnit(value, width ? Nanoseconds : Millivolts, &converted)) {
            return IS_Status::PropertyNotWritable;
        }
        return width ? Checked("Gft1208WidthWrite", api.Gft1208WidthWrite(handle, channel, converted))
                     : Checked("Gft1208AmpWrite", api.Gft1208AmpWrite(handle, converted));
    }
    if (Is(name, "gft_frequency")) {
        return Checked("Gft1208FrequencyWrite", api.Gft1208FrequencyWrite(handle, value));
    }
    if (Is(name, "gft_delay") && channel <= GFT_DELAY_CHANNELS) {
        return Checked("Gft1208DelayWrite", api.Gft1208DelayWrite(handle, channel, value));
    }
    return IS_Status::UnknownAttribute;
}

int32_t IS_GftAttributeMapper::GftReadDouble(uint32_t handle, int32_t channel, const char* name,
                                             double* value)
{
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    if (Is(name, "gft_width")) {
        uint32_t nanoseconds = 0;
        const int32_t code = Checked("Gft1208WidthRead", api.Gft1208WidthRead(handle, channel, &nanoseconds));
        if (code == 0) {
            *value = nanoseconds * 1e-9;
        }
        return code;
    }
    if (Is(name, "gft_amplitude")) {
        int32_t millivolts = 0;
        const int32_t code = Checked("Gft1208AmpRead", api.Gft1208AmpRead(handle, &millivolts));
        if (code == 0) {
            *value = millivolts / Millivolts;
        }
        return code;
    }
    if (Is(name, "gft_frequency")) {
        return Checked("Gft1208FrequencyRead", api.Gft1208FrequencyRead(handle, value));
    }
    if (Is(name, "gft_delay") && channel <= GFT_DELAY_CHANNELS) {
        return Checked("Gft1208DelayRead", api.Gft1208DelayRead(handle, channel, value));
    }
    return IS_Status::UnknownAttribute;
}

namespace {

struct SwitchCalls
{
    const char* name;
    const char* readLabel;
    const char* writeLabel;
    int32_t (*read)(GftHandle, int32_t*);
    int32_t (*write)(GftHandle, int32_t);
    // The texts of codes 0 and 1 in the range table.
    const char* zeroText;
    const char* oneText;
    // The text written as the code given; any other text writes the other.
    // Read back, that code alone gives the text and any other code, not
    // only the other of 0 and 1, gives the other text.
    const char* writtenText;
    int32_t writtenCode;
};

bool FindSwitch(const char* name, SwitchCalls& calls)
{
    IS_GftApiMapper& api = *IS_GftApiMapper::instance();
    const SwitchCalls all[] = {
        {"gft_trigCmd", "Gft1208TrigCmdRead", "Gft1208TrigCmdWrite", api.Gft1208TrigCmdRead,
         api.Gft1208TrigCmdWrite, "Trig in", "Poussoir", "Poussoir", 1},
        {"gft_trigInput", "Gft1208TrigInputRead", "Gft1208TrigInputWrite", api.Gft1208TrigInputRead,
         api.Gft1208TrigInputWrite, "Local", "Optical", "Local", 0},
        {"gft_trigOutput", "Gft1208TrigOutputRead", "Gft1208TrigOutputWrite", api.Gft1208TrigOutputRead,
         api.Gft1208TrigOutputWrite, "T0 GDR", "Copy trig in", "T0 GDR", 0},
        {"gft_trigSource", "Gft1208TrigSourceRead", "Gft1208TrigSourceWrite", api.Gft1208TrigSourceRead,
         api.Gft1208TrigSourceWrite, "External", "Internal", "Internal", 1},
    };
    for (const SwitchCalls& item : all) {
        if (Is(name, item.name)) {
            calls = item;
            return true;
        }
    }
    return false;
}

int32_t SwitchCode(const SwitchCalls& calls, const char* text)
{
    return Is(text, calls.writtenText) ? calls.writtenCode : 1 - calls.writtenCode;
}

} // namespace

int32_t IS_GftAttributeMapper::GftWriteString(uint32_t handle, int32_t channel, const char* name,
                                              const char* text)
{
    SwitchCalls calls{};
    if (FindSwitch(name, calls)) {
        return Checked(calls.writeLabel, calls.write(handle, SwitchCode(calls, text)));
    }
    if (Is(name, "gft_trig")) {
        return Checked("Gft1208TrigWrite",
                       IS_GftApiMapper::instance()->Gft1208TrigWrite(handle, channel, SelectionCode(text)));
    }
    return IS_Status::UnknownAttribute;
}

std::string IS_GftAttributeMapper::GftSelectedText(const char* name, const char* text)
{
    SwitchCalls calls{};
    if (FindSwitch(name, calls)) {
        return SwitchCode(calls, text) == 0 ? calls.zeroText : calls.oneText;
    }
    if (Is(name, "gft_trig")) {
        return SelectionText(SelectionCode(text));
    }
    return std::string();
}

int32_t IS_GftAttributeMapper::GftReadString(uint32_t handle, int32_t channel, const char* name, char* buffer,
                                             size_t size)
{
    SwitchCalls calls{};
    if (FindSwitch(name, calls)) {
        int32_t code = 0;
        const int32_t status = Checked(calls.readLabel, calls.read(handle, &code));
        if (status == 0) {
            const int32_t shown = code == calls.writtenCode ? calls.writtenCode : 1 - calls.writtenCode;
            CopyText(shown == 0 ? calls.zeroText : calls.oneText, buffer, size);
        }
        return status;
    }
    if (Is(name, "gft_trig")) {
        int32_t code = 0;
        const int32_t status =
            Checked("Gft1208TrigRead", IS_GftApiMapper::instance()->Gft1208TrigRead(handle, channel, &code));
        if (status == 0 && code >= 0 && code <= LastOpticalInput) {
            CopyText(SelectionText(code).c_str(), buffer, size);
        }
        return status;
    }
    if (Is(name, "chConnectorName")) {
        std::string text = "TRIG OUT";
        if (channel != GFT_CHANNELS) {
            // Appended, not "T" + number: GCC 12 at -O3 misreads that insert
            // as an overlapping copy and fails the build.
            text = "T";
            text += std::to_string(channel % GFT_CHANNELS);
        }
        CopyText(text.c_str(), buffer, size);
        return 0;
    }
    return IS_Status::UnknownAttribute;
}

int32_t IS_GftAttributeMapper::GftAccessLong(uint32_t, int32_t, const char*, int32_t*)
{
    return 0;
}

void IS_GftAttributeMapper::GftMakeIntervalRange(double minimum, double maximum, RangeTable& table)
{
    table.m_table = IviRangeTable{};
    table.m_table.type = IVI_VAL_RANGED;
    table.m_table.hasMin = 1;
    table.m_table.hasMax = 1;
    table.m_texts.assign(1, std::string());
    IviRangeTableEntry entry{};
    entry.discreteOrMinValue = minimum;
    entry.maxValue = maximum;
    entry.cmdString = table.m_texts[0].data();
    table.m_entries.assign(1, entry);
    table.Finish();
}

void IS_GftAttributeMapper::GftMakeDiscreteRange(const std::map<int32_t, std::string>& texts,
                                                 RangeTable& table)
{
    table.m_table = IviRangeTable{};
    table.m_table.type = IVI_VAL_DISCRETE;
    // Reserved first: the entries point into the texts.
    table.m_texts.clear();
    table.m_texts.reserve(texts.size());
    table.m_entries.clear();
    for (const auto& [code, text] : texts) {
        table.m_texts.push_back(text);
        IviRangeTableEntry entry{};
        entry.discreteOrMinValue = code;
        entry.maxValue = code;
        entry.coercedValue = code;
        entry.cmdString = table.m_texts.back().data();
        entry.cmdValue = code;
        table.m_entries.push_back(entry);
    }
    table.Finish();
}

int32_t IS_GftAttributeMapper::GftAttributeRanges(const char* name, RangeTable& table)
{
    struct Interval
    {
        const char* name;
        double minimum;
        double maximum;
    };
    static const Interval intervals[] = {{"gft_frequency", 0.05, 50000.0},
                                         {"gft_amplitude", 2.5, 10.0},
                                         {"gft_delay", 0.0, 2.0},
                                         {"gft_width", 2e-7, 1.2e-6}};
    for (const Interval& interval : intervals) {
        if (Is(name, interval.name)) {
            GftMakeIntervalRange(interval.minimum, interval.maximum, table);
            return 0;
        }
    }
    SwitchCalls calls{};
    if (FindSwitch(name, calls)) {
        GftMakeDiscreteRange({{0, calls.zeroText}, {1, calls.oneText}}, table);
        return 0;
    }
    if (Is(name, "gft_trig")) {
        std::map<int32_t, std::string> texts;
        for (int32_t code = 0; code <= LastOpticalInput; ++code) {
            texts[code] = SelectionText(code);
        }
        GftMakeDiscreteRange(texts, table);
        return 0;
    }
    return IS_Status::UnknownAttribute;
}
