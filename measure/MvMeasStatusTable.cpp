#include "MvMeasStatusTable.h"

#include <array>

#include "MvMeasStd.h"
#include "MvMeasTextBuffer.h"

namespace {
struct MeasStatusRow
{
    ViStatus status;
    const char* text;
    const char* mnemonic;
};

constexpr std::array<MeasStatusRow, 8> measStatusRows{{
    {MVMEAS_SUCCESS, "No error", ""},
    {MVMEAS_ERR_INVALID_PARAMETER, "Invalid parameter", ""},
    {MVMEAS_ERR_INVALID_FUNCTION, "Invalid function index", ""},
    {MVMEAS_ERR_COULD_NOT_EVALUATE, "Could not evaluate", "---"},
    {MVMEAS_ERR_NO_SAMPLES, "No samples", ""},
    {MVMEAS_ERR_NO_PERIODS, "No periods between cursors", "per"},
    {MVMEAS_ERR_NO_LEVEL_CROSSINGS, "No level crossings between cursors", ""},
    {MVMEAS_ERR_BASE_TOP_FALLBACK, "Using Min/Max or Initial/Final instead of proper main modes", ""},
}};

constexpr MeasStatusRow unknownStatusRow{0, "Unknown error number", ""};

const MeasStatusRow& FindStatusRow(ViStatus status)
{
    for (const MeasStatusRow& row : measStatusRows) {
        if (row.status == status) {
            return row;
        }
    }
    return unknownStatusRow;
}
} // namespace

ViStatus MvMeasStatusTable::CopyText(ViStatus status, char* buffer, int32_t length)
{
    return MvMeasTextBuffer::Copy(FindStatusRow(status).text, buffer, length);
}

ViStatus MvMeasStatusTable::CopyMnemonic(ViStatus status, char* buffer, int32_t length)
{
    return MvMeasTextBuffer::Copy(FindStatusRow(status).mnemonic, buffer, length);
}
