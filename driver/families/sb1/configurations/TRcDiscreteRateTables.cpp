#include "TRcDiscreteRateTables.h"

namespace {

using InternalTable = TRcDiscreteRateTables::InternalTable;
using ExternalTable = TRcDiscreteRateTables::ExternalTable;
using Row = TRcDiscreteRateRow;

constexpr Row NotSup = Row::NotSupported();

// Columns: VCO frequency code, VCO divider, FEN output mode, power-of-two,
// decimal and five sparsers, TOR input mode, TOR slave mode, TDC synchro,
// TORs per ADC, delay case.
constexpr InternalTable Kx826Internal1 = {{
    {0, 1, 0, 0, 0, 1, 5, 0, 0, 1, 0}, // 95 (40 MS/s)
    {1, 1, 0, 0, 0, 1, 5, 0, 0, 1, 0}, // 96 (50 MS/s)
    {0, 1, 0, 0, 0, 1, 4, 0, 0, 1, 0}, // 97 (80 MS/s)
    {0, 1, 0, 1, 0, 0, 5, 0, 0, 1, 0}, // 98 (100 MS/s)
    {1, 1, 0, 1, 0, 0, 5, 0, 0, 1, 0}, // 99 (125 MS/s)
    {0, 1, 0, 0, 0, 0, 5, 0, 0, 1, 0}, // 100 (200 MS/s)
    {1, 1, 0, 0, 0, 0, 5, 0, 0, 1, 0}, // 101 (250 MS/s)
    {0, 1, 0, 0, 0, 0, 4, 0, 0, 1, 0}, // 102 (400 MS/s)
    {1, 1, 0, 0, 0, 0, 4, 0, 0, 1, 0}, // 103 (500 MS/s)
    {0, 0, 0, 0, 0, 0, 4, 0, 1, 1, 0}, // 104 (800 MS/s)
    {1, 0, 0, 0, 0, 0, 4, 0, 1, 1, 0}, // 105 (1 GS/s)
    {2, 0, 0, 0, 0, 0, 4, 0, 2, 1, 0}, // 106 (1.25 GS/s)
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
}};

constexpr InternalTable Kx826Internal2 = {{
    {0, 1, 0, 1, 0, 1, 5, 2, 0, 2, 0}, // 95 (40 MS/s)
    {1, 1, 0, 1, 0, 1, 5, 2, 0, 2, 0}, // 96 (50 MS/s)
    {0, 1, 0, 1, 0, 1, 4, 1, 0, 2, 0}, // 97 (80 MS/s)
    {0, 1, 0, 2, 0, 0, 5, 2, 0, 2, 0}, // 98 (100 MS/s)
    {1, 1, 0, 2, 0, 0, 5, 2, 0, 2, 0}, // 99 (125 MS/s)
    {0, 1, 0, 1, 0, 0, 5, 2, 0, 2, 0}, // 100 (200 MS/s)
    {1, 1, 0, 1, 0, 0, 5, 2, 0, 2, 0}, // 101 (250 MS/s)
    {0, 1, 0, 0, 0, 0, 5, 3, 0, 2, 0}, // 102 (400 MS/s)
    {1, 1, 0, 0, 0, 0, 5, 3, 0, 2, 0}, // 103 (500 MS/s)
    {0, 1, 1, 0, 0, 0, 4, 0, 0, 1, 0}, // 104 (800 MS/s)
    {1, 1, 1, 0, 0, 0, 4, 0, 0, 1, 1}, // 105 (1 GS/s)
    {2, 1, 1, 0, 0, 0, 4, 0, 1, 1, 0}, // 106 (1.25 GS/s)
    {1, 0, 1, 0, 0, 0, 4, 0, 1, 1, 2}, // 107 (2 GS/s)
    {2, 0, 1, 0, 0, 0, 4, 0, 2, 1, 0}, // 108 (2.5 GS/s)
    NotSup,
    NotSup,
    NotSup,
    NotSup,
}};

constexpr InternalTable Kx826Internal4 = {{
    {0, 1, 0, 2, 0, 1, 5, 2, 0, 2, 1}, // 95 (40 MS/s)
    {1, 1, 0, 2, 0, 1, 5, 2, 0, 2, 2}, // 96 (50 MS/s)
    NotSup,                            // 97
    {0, 1, 0, 3, 0, 0, 5, 2, 0, 2, 1}, // 98 (100 MS/s)
    {1, 1, 0, 3, 0, 0, 5, 2, 0, 2, 0}, // 99 (125 MS/s)
    {0, 1, 0, 2, 0, 0, 5, 2, 0, 2, 1}, // 100 (200 MS/s)
    {1, 1, 0, 2, 0, 0, 5, 2, 0, 2, 2}, // 101 (250 MS/s)
    {0, 1, 0, 1, 0, 0, 5, 3, 0, 2, 1}, // 102 (400 MS/s)
    {1, 1, 0, 1, 0, 0, 5, 3, 0, 2, 2}, // 103 (500 MS/s)
    {0, 1, 2, 0, 0, 0, 5, 3, 0, 2, 0}, // 104 (800 MS/s)
    {1, 1, 2, 0, 0, 0, 5, 3, 0, 2, 3}, // 105 (1 GS/s)
    {2, 1, 2, 0, 0, 0, 5, 3, 0, 2, 0}, // 106 (1.25 GS/s)
    {1, 1, 3, 0, 0, 0, 4, 0, 0, 1, 4}, // 107 (2 GS/s)
    {2, 1, 3, 0, 0, 0, 4, 0, 1, 1, 0}, // 108 (2.5 GS/s)
    {1, 0, 3, 0, 0, 0, 4, 0, 1, 1, 5}, // 109 (4 GS/s)
    {2, 0, 3, 0, 0, 0, 4, 0, 1, 1, 0}, // 110 (5 GS/s)
    NotSup,
    NotSup,
}};

constexpr ExternalTable Kx826External = {{
    {3, 1, 0, 0, 0, 0, 4, 0, 1, 1, 0},
    {3, 1, 0, 0, 0, 0, 5, 0, 0, 1, 0},
    {3, 1, 0, 1, 0, 0, 5, 0, 0, 1, 0},
    {3, 1, 0, 2, 0, 0, 5, 0, 0, 1, 0},
    {3, 1, 0, 1, 0, 1, 5, 0, 0, 1, 0},
}};

constexpr ExternalTable Kx826ExternalVco1 = {{
    {3, 0, 0, 0, 0, 0, 4, 0, 1, 1, 0},
    {3, 1, 0, 0, 0, 0, 4, 0, 0, 1, 0},
    {3, 1, 0, 0, 0, 0, 5, 0, 0, 1, 0},
    {3, 1, 0, 1, 0, 0, 5, 0, 0, 1, 0},
    {3, 1, 0, 0, 0, 1, 5, 0, 0, 1, 0},
}};

constexpr ExternalTable Kx826ExternalVco2 = {{
    {3, 0, 1, 0, 0, 0, 4, 0, 1, 1, 2},
    {3, 1, 1, 0, 0, 0, 4, 0, 0, 1, 1},
    {3, 1, 0, 0, 0, 0, 5, 3, 0, 2, 0},
    {3, 1, 0, 1, 0, 0, 5, 2, 0, 2, 0},
    {3, 1, 0, 0, 0, 1, 5, 2, 0, 2, 0},
}};

constexpr ExternalTable Kx826ExternalVco4 = {{
    {3, 0, 3, 0, 0, 0, 4, 0, 1, 1, 5},
    {3, 1, 3, 0, 0, 0, 4, 0, 0, 1, 4},
    {3, 1, 2, 0, 0, 0, 5, 3, 0, 2, 3},
    {3, 1, 0, 1, 0, 0, 5, 3, 0, 2, 1},
    {3, 1, 0, 1, 0, 1, 5, 2, 0, 2, 1},
}};

constexpr InternalTable Kx396Comb11Internal1 = {{
    {0, 1, 4, 0, 0, 1, 7, 0, 0, 1, 1}, // 95 (40 MS/s)
    {1, 1, 4, 0, 0, 1, 7, 0, 0, 1, 2}, // 96 (50 MS/s)
    {0, 1, 4, 0, 0, 1, 7, 0, 0, 1, 1}, // 97 (80 MS/s)
    {0, 1, 4, 1, 0, 0, 7, 0, 0, 1, 1}, // 98 (100 MS/s)
    {1, 1, 4, 1, 0, 0, 7, 0, 0, 1, 2}, // 99 (125 MS/s)
    {0, 1, 4, 0, 0, 0, 7, 0, 0, 1, 1}, // 100 (200 MS/s)
    {1, 1, 4, 0, 0, 0, 7, 0, 0, 1, 2}, // 101 (250 MS/s)
    {0, 0, 4, 0, 0, 0, 7, 0, 0, 1, 3}, // 102 (400 MS/s)
    {1, 0, 4, 0, 0, 0, 7, 0, 0, 1, 4}, // 103 (500 MS/s)
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
}};

constexpr InternalTable Kx396Comb11Internal2 = {{
    {0, 1, 4, 0, 0, 1, 5, 0, 0, 1, 1}, // 95 (40 MS/s)
    {1, 1, 4, 0, 0, 1, 5, 0, 0, 1, 2}, // 96 (50 MS/s)
    {0, 1, 4, 0, 0, 1, 5, 0, 0, 1, 1}, // 97 (80 MS/s)
    {0, 1, 4, 1, 0, 0, 5, 0, 0, 1, 1}, // 98 (100 MS/s)
    {1, 1, 4, 1, 0, 0, 5, 0, 0, 1, 2}, // 99 (125 MS/s)
    {0, 1, 4, 0, 0, 0, 5, 0, 0, 1, 1}, // 100 (200 MS/s)
    {1, 1, 4, 0, 0, 0, 5, 0, 0, 1, 2}, // 101 (250 MS/s)
    {0, 1, 4, 0, 0, 0, 4, 0, 0, 1, 3}, // 102 (400 MS/s)
    {1, 1, 4, 0, 0, 0, 4, 0, 0, 1, 4}, // 103 (500 MS/s)
    NotSup,                            // 104
    {1, 0, 4, 0, 0, 0, 4, 0, 1, 1, 6}, // 105 (1 GS/s)
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
}};

constexpr ExternalTable Kx396Comb11ExternalVco1 = {{
    {3, 0, 4, 0, 0, 0, 7, 0, 1, 1, 4},
    {3, 1, 4, 0, 0, 0, 7, 0, 0, 1, 2},
    {3, 1, 4, 1, 0, 0, 7, 0, 0, 1, 2},
    {3, 1, 4, 2, 0, 0, 7, 0, 0, 1, 2},
    {3, 1, 4, 1, 0, 1, 7, 0, 0, 1, 2},
}};

constexpr ExternalTable Kx396Comb11ExternalVco2 = {{
    {3, 0, 4, 0, 0, 0, 4, 0, 1, 1, 4},
    {3, 1, 4, 0, 0, 0, 4, 0, 0, 1, 2},
    {3, 1, 4, 0, 0, 0, 5, 0, 0, 1, 2},
    {3, 1, 4, 1, 0, 0, 5, 0, 0, 1, 2},
    {3, 1, 4, 0, 0, 1, 5, 0, 0, 1, 2},
}};

constexpr InternalTable Kx396Internal2 = {{
    {0, 1, 4, 1, 0, 1, 7, 0, 0, 1, 1}, // 95 (40 MS/s)
    {1, 1, 4, 1, 0, 1, 7, 0, 0, 1, 1}, // 96 (50 MS/s)
    {0, 1, 4, 1, 0, 1, 7, 0, 0, 1, 1}, // 97 (80 MS/s)
    {0, 1, 4, 2, 0, 0, 7, 0, 0, 1, 1}, // 98 (100 MS/s)
    {1, 1, 4, 2, 0, 0, 7, 0, 0, 1, 1}, // 99 (125 MS/s)
    {0, 1, 4, 1, 0, 0, 7, 0, 0, 1, 1}, // 100 (200 MS/s)
    {1, 1, 4, 1, 0, 0, 7, 0, 0, 1, 1}, // 101 (250 MS/s)
    {0, 1, 4, 0, 0, 0, 6, 0, 0, 1, 1}, // 102 (400 MS/s)
    {1, 1, 4, 0, 0, 0, 6, 0, 0, 1, 1}, // 103 (500 MS/s)
    NotSup,                            // 104
    {1, 1, 5, 0, 0, 0, 8, 0, 0, 1, 2}, // 105 (1 GS/s)
    NotSup,                            // 106
    {1, 0, 5, 0, 0, 0, 8, 0, 1, 1, 3}, // 107 (2 GS/s)
    NotSup,
    NotSup,
    NotSup,
    NotSup,
    NotSup,
}};

constexpr ExternalTable Kx396External2 = {{
    {3, 0, 5, 0, 0, 0, 8, 0, 1, 1, 2},
    {3, 1, 5, 0, 0, 0, 8, 0, 0, 1, 1},
    {3, 1, 4, 0, 0, 0, 6, 0, 0, 1, 1},
    {3, 1, 4, 1, 0, 0, 7, 0, 0, 1, 1},
    {3, 0, 4, 1, 0, 1, 7, 0, 0, 1, 1},
}};

// The KX396 runs the KX826's single-controller rows with its clock
// distribution in output mode 4; a combination other than 0 also takes the
// memory controller's inputs 4 and 5 as 8 and 7. A row the table does not
// support stays as it is.
constexpr Row Kx396Row(Row row, bool combination0, bool remapInput5)
{
    if (row.vcoFrequency == -1) {
        return row;
    }
    row.fenOutputMode = 4;
    if (!combination0) {
        if (row.torInputMode == 4) {
            row.torInputMode = 8;
        } else if (remapInput5 && row.torInputMode == 5) {
            row.torInputMode = 7;
        }
    }
    return row;
}

template <std::size_t Rows>
constexpr std::array<Row, Rows> Kx396Table(const std::array<Row, Rows>& table, bool combination0)
{
    std::array<Row, Rows> derived{};
    for (std::size_t row = 0; row < Rows; ++row) {
        derived[row] = Kx396Row(table[row], combination0, true);
    }
    return derived;
}

constexpr ExternalTable Kx396Comb11ExternalMake()
{
    ExternalTable table = Kx396Comb11ExternalVco1;
    table[4].delayCase = 3;
    return table;
}

constexpr InternalTable Kx396Internal1Comb0 = Kx396Table(Kx826Internal1, true);
constexpr InternalTable Kx396Internal1Other = Kx396Table(Kx826Internal1, false);
constexpr ExternalTable Kx396External1Comb0 = Kx396Table(Kx826ExternalVco1, true);
constexpr ExternalTable Kx396External1Other = Kx396Table(Kx826ExternalVco1, false);
constexpr ExternalTable Kx396Comb11External = Kx396Comb11ExternalMake();

} // namespace

const InternalTable& TRcDiscreteRateTables::Kx826Internal(int32_t torsPerSignal)
{
    return torsPerSignal == 4 ? Kx826Internal4 : torsPerSignal == 2 ? Kx826Internal2 : Kx826Internal1;
}

const ExternalTable& TRcDiscreteRateTables::Kx826External()
{
    return ::Kx826External;
}

const ExternalTable& TRcDiscreteRateTables::Kx826ExternalVco(int32_t torsPerSignal)
{
    return torsPerSignal == 4   ? Kx826ExternalVco4
           : torsPerSignal == 2 ? Kx826ExternalVco2
                                : Kx826ExternalVco1;
}

const InternalTable& TRcDiscreteRateTables::Kx396Comb11Internal(int32_t converters)
{
    return converters == 2 ? Kx396Comb11Internal2 : Kx396Comb11Internal1;
}

const ExternalTable& TRcDiscreteRateTables::Kx396Comb11ExternalVco(int32_t converters)
{
    return converters == 2 ? Kx396Comb11ExternalVco2 : Kx396Comb11ExternalVco1;
}

const ExternalTable& TRcDiscreteRateTables::Kx396Comb11External()
{
    return ::Kx396Comb11External;
}

const InternalTable& TRcDiscreteRateTables::Kx396Internal(int32_t torsPerSignal, bool combination0)
{
    if (torsPerSignal == 2) {
        return Kx396Internal2;
    }
    return combination0 ? Kx396Internal1Comb0 : Kx396Internal1Other;
}

const ExternalTable& TRcDiscreteRateTables::Kx396External(int32_t torsPerSignal, bool combination0)
{
    if (torsPerSignal == 2) {
        return Kx396External2;
    }
    return combination0 ? Kx396External1Comb0 : Kx396External1Other;
}

TRcDiscreteRateRow TRcDiscreteRateTables::Kx396StartStop(bool combination0)
{
    return Kx396Row(::Kx826External[0], combination0, false);
}
