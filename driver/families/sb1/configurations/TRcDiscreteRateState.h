#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateRow.h"

class TRcAcqSetup;
class TRcCalResyncMap;
class TRcLUVSetup;
class TRcTbSetup;

// What the discrete-timebase configurations of sync bus 1 take from their
// settings row and the sync-bus-1 memory controller's sizing in a
// preparation: oscillator, clock distribution and controller modes,
// sparsers and the pre- and post-trigger counts. Each value starts at 0.
struct TRcDiscreteRateState
{
    int32_t vcoFrequency = 0;
    int32_t vcoDivider = 0;
    int32_t fenOutputMode = 0;
    int32_t sparserBin = 0;
    int32_t sparserDec = 0;
    int32_t sparserFive = 0;
    int32_t torInputMode = 0;
    int32_t torSlaveMode = 0;
    int32_t tdcSynchro = 0;
    int32_t torsPerAdc = 0;
    uint64_t segmentDepth = 0;
    uint64_t preTrig = 0;
    uint64_t postTrig = 0;

    // The sizing of a segment of the sync-bus-1 memory controller.
    struct Sizing
    {
        uint64_t depth;
        uint64_t stopGroups;
    };
    static Sizing Tor366Sizing(const TRcTbSetup& tbSetup);
    // A start on trigger or a start-stop clock records the samples before
    // the trigger and 3 groups after; the memory reserves 320 samples a
    // controller on top, before the pre-trigger with reserveBeforePre.
    static void StartOnTriggerCounts(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                     bool reserveBeforePre, uint64_t* preTrig, uint64_t* postTrig,
                                     uint64_t* depth);

    // A calibration configuration sparses only as its rule allows. A start
    // on trigger keeps the samples before the trigger; a start-stop clock
    // reserves room before them too; any other clock places the trigger by
    // the delay ("ckDelay" of the continuous external clock, the timebase
    // delay otherwise) without the delay compensation.
    void Prepare(const TRcDiscreteRateRow& row, int32_t extraDecimal, bool isCalibration,
                 const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, const TRcAcqSetup& acqSetup);

    // The delay the trigger resynchronisation adds on the path and delay
    // case, as calibrated at the sampling rate, or at the slowest rate the
    // resynchronisation is calibrated at of the oscillator's family.
    double ResyncDelta(const TRcCalResyncMap& resyncMap, const TRcLUVSetup& luvSetup,
                       const TRcTbSetup& tbSetup, MvDelayCase delayCase) const;

    // The places in the trace of the controllers of a signal: one each,
    // except with four controllers per signal where rows of two controllers
    // per converter use every other place. withOutputMode2: on the
    // continuous external clock such a row on output mode 2 takes two
    // controllers, at places 0 and 1.
    static void Positions(const TRcDiscreteRateRow& row, const TRcLUVSetup& luvSetup,
                          const TRcTbSetup& tbSetup, bool withOutputMode2, int32_t* nbrTor,
                          std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace);
};
