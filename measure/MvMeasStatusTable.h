#pragma once

#include <cstdint>

#include "MvVisaTypes.h"

// Texts and mnemonics of the measurement statuses.
class MvMeasStatusTable
{
public:
    // Marks a cached intermediate result that is not computed yet; it never
    // leaves a call.
    static constexpr ViStatus NotComputed = static_cast<ViStatus>(0x800A81FFu);

    static ViStatus CopyText(ViStatus status, char* buffer, int32_t length);
    static ViStatus CopyMnemonic(ViStatus status, char* buffer, int32_t length);
};
