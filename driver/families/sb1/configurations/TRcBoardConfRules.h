#pragma once

#include <array>
#include <cstdint>

#include "MvCkState.h"
#include "MvDelayCase.h"
#include "MvSampRate.h"
#include "TRcChanConf.h"

class TRcBoardConfA;
class TRcChanDesc;
class TRcDesc;
class TRcLUVSetup;
class TRcTbSetup;

// The rules the board configurations of the discrete-timebase and
// sync-bus-2 boards share: how a timebase setup selects a row of a settings
// table, how a calibration configuration sparses, how a delay becomes the
// pre- and post-trigger counts of a memory controller, and how a channel's
// converters and controllers make its channel configuration.
class TRcBoardConfRules
{
public:
    // The rate code of the first row of the internal-clock tables.
    static constexpr MvSampRate FirstTableRate = 95;
    // Rows of the internal-clock tables (rate codes 95 to 112) and of the
    // external-clock tables.
    static constexpr int32_t InternalRows = 18;
    static constexpr int32_t ExternalRows = 5;
    static constexpr int32_t MaxPositions = 8;

    enum class RowKind : int32_t
    {
        Internal,
        ExternalContinuous,
        ExternalStartStop,
    };

    // A row of a settings table and the decimal sparser stages to add to it.
    struct RowIndex
    {
        RowKind kind;
        int32_t row;
        int32_t extraDecimal;
    };

    static MvCkState ClockType(const TRcTbSetup& tb);
    // The discrete setup's rate code; another timebase's interval's code.
    static MvSampRate RateCode(const TRcTbSetup& tb);
    // The external clock's sparsing row and extra decimal stages: a decimal
    // stage over the first row is the last row with one stage less.
    static RowIndex FindExternalRow(int32_t sparsingRow, int32_t extraDecimal);
    static RowIndex FindExternalRow(const TRcTbSetup& tb);
    // The continuous external clock by its sparsing, the start-stop clock at
    // row 0, any other clock by its rate code, one decimal stage more per
    // decade below the tables.
    static RowIndex FindRow(MvCkState clockType, MvSampRate rate, int32_t sparsingRow, int32_t extraDecimal);
    static RowIndex FindRow(const TRcTbSetup& tb);

    // The row of a table; a row outside it reads as a rate the table does not
    // support.
    template <typename Row, std::size_t Rows>
    static Row RowOf(const std::array<Row, Rows>& table, int32_t row)
    {
        if (row < 0 || row >= static_cast<int32_t>(Rows)) {
            return Row::NotSupported();
        }
        return table[static_cast<std::size_t>(row)];
    }

    // A calibration configuration sparses by two at most, and only when four
    // controllers share a signal.
    static int32_t CalibrationSparserBin(int32_t sparserBin, int32_t torsPerSignal);

    // The pre- and post-trigger groups of a controller for a delay in
    // samples, from the segment depth and the stop groups of its sizing; the
    // pre-trigger is at least 4 groups.
    static void PrePostTrigger(int64_t delaySamples, int32_t acqGroup, uint64_t depth, uint64_t stopGroups,
                               uint64_t* preTrig, uint64_t* postTrig);

    // The synchro code of the calibration controls under CalibrateTDC, the
    // configuration's own otherwise.
    static int32_t TDCSynchro(const TRcBoardConfA& conf, int32_t synchro);
    // The TDC serves the internal clock and the 10 MHz reference, a fast
    // continuous external clock through the VCO, and any clock when it is
    // always usable.
    static bool UseTDC(const TRcDesc& desc, const TRcTbSetup& tbSetup, bool tdcAlwaysUsable);

    // The trigger-delay adjustment of a converter rate by its place among
    // the descriptor's first master rates, seconds: past the four
    // adjustments the last one; a rate not in a stored list has none, one not
    // in the default list the default list's answer for no place.
    static double MasterRateAdjustment(const TRcDesc& desc, MvSampRate rate, int32_t maxRates);

    // The converters that serve a channel on the path and the controllers
    // that take them. With everyAdc each converter is one entry at its own
    // place in the trace; otherwise the first is, and the others only in a
    // delay case other than 0 at a place in the trace.
    static TRcChanConf ChanConf(const TRcDesc& desc, const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                const TRcChanDesc& chanDesc, double adcSampleRate, MvDelayCase delayCase,
                                int32_t nbrTor, const std::array<int32_t, MaxPositions>& posInTrace,
                                bool everyAdc);
};
