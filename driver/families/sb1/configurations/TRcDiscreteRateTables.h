#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateRow.h"

// The settings tables of the KX826 and KX396 board configurations. Internal
// tables are indexed by rate code − 95 (codes 95 to 112), external ones by
// the sparsing row (0 to 4). The KX396 tables the boards' notes give by rule
// are derived from the KX826 ones by that rule.
class TRcDiscreteRateTables
{
public:
    using InternalTable = std::array<TRcDiscreteRateRow, TRcBoardConfRules::InternalRows>;
    using ExternalTable = std::array<TRcDiscreteRateRow, TRcBoardConfRules::ExternalRows>;

    // KX826: internal clock by controllers per signal (1, 2, 4), external
    // clock not through the VCO, and through the VCO by controllers per
    // signal.
    static const InternalTable& Kx826Internal(int32_t torsPerSignal);
    static const ExternalTable& Kx826External();
    static const ExternalTable& Kx826ExternalVco(int32_t torsPerSignal);

    // KX396 on channel combination 11: internal and through-VCO tables by
    // converters per channel (1, 2), and the table of the external clock not
    // through the VCO.
    static const InternalTable& Kx396Comb11Internal(int32_t converters);
    static const ExternalTable& Kx396Comb11ExternalVco(int32_t converters);
    static const ExternalTable& Kx396Comb11External();
    // KX396 on other combinations (combination 0 apart from the others):
    // internal and external tables by controllers per signal (1, 2), and the
    // start-stop clock's row.
    static const InternalTable& Kx396Internal(int32_t torsPerSignal, bool combination0);
    static const ExternalTable& Kx396External(int32_t torsPerSignal, bool combination0);
    static TRcDiscreteRateRow Kx396StartStop(bool combination0);
};
