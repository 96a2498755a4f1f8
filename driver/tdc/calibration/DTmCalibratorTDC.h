#pragma once

#include "DDrCalFlags.h"
#include "DTmCaliberTDC.h"
#include "DTmCalibratorA.h"
#include "DTmParametersTDC.h"
#include "DTmSample.h"

#include <array>
#include <utility>
#include <vector>

class DTmCalibratorMeasures;

// The ramp calibration of JR596 and JR576: acquires the module's test
// signal in calibration mode at a grid of ramp gain codes, then of offset
// codes, fits a line per timing channel through the mean difference (gain)
// or mean sum (offset) of the two ramp samples and steps each code toward
// the one that gives 100 (difference) and 255 (sum), pass by pass until the
// codes settle.
class DTmCalibratorTDC : public DTmCalibratorA
{
public:
    static constexpr int32_t NbrTimings = DTmCaliberTDC::NbrTimings;
    // Samples of one acquisition: 1024 per timing channel.
    static constexpr uint32_t SamplesPerAcq = 13312;

    using Points = std::vector<std::pair<int32_t, double>>;
    using PointLists = std::array<Points, NbrTimings>;

    DTmCalibratorTDC(DTmCalibratorMeasures* measures, DDrCalProgress& progress, UTlLogFile& log);

    // The caliber receives the result only when the calibration succeeds.
    virtual DDrStatus Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                                DTmCaliberTDC* caliber);

    // The means of the valid samples of each timing channel (0 without any):
    // a + b into `sums`, b - a into `differences`; either may be null.
    static DDrStatus CalcAcqStats(const DTmSample* samples, uint32_t count,
                                  std::array<double, NbrTimings>* sums,
                                  std::array<double, NbrTimings>* differences);
    // nGain × nOffset calibers around `base`, gain index outer.
    static DDrStatus MakeCalibers(const DTmCaliberTDC& base, int32_t nGain, int32_t gainSpan, int32_t nOffset,
                                  int32_t offsetSpan, std::vector<DTmCaliberTDC>& list);
    // Moves each code of `caliber` toward its fitted target, by at most the
    // step; a code that leaves 1-4094 fails the calibration.
    DDrStatus GuessCaliber(const PointLists* gainLists, const PointLists* offsetLists, int32_t gainStep,
                           int32_t offsetStep, DTmCaliberTDC& caliber);
    DDrStatus ExecuteMeasure(int32_t nbrAcq, const std::vector<DTmCaliberTDC>& calibers,
                             PointLists* gainLists, PointLists* offsetLists);

    const DTmParametersTDC& GetCalParameters() const { return m_calParameters; }

private:
    struct Loop
    {
        int32_t acquisitions;
        int32_t calibers;
        int32_t passes;
        int32_t limit;
    };
    static constexpr Loop GainLoop{4, 7, 4, 10};
    static constexpr Loop OffsetLoop{16, 7, 5, 10};
    static constexpr int32_t Span = 512;
    static constexpr int32_t GainStep = 512;
    static constexpr int32_t OffsetStep = 1024;

    DDrStatus CalibrateGain(DTmCaliberTDC& caliber);
    DDrStatus CalibrateOffset(DTmCaliberTDC& caliber);
    // The loop shared by gain and offset.
    DDrStatus CalibrateLoop(bool gain, DTmCaliberTDC& caliber);
    bool IsVerbose() const { return m_flags.IsVerbose(); }

    DTmParametersTDC m_calParameters;
    DTmCalibratorMeasures* m_measures;
    DDrCalFlags m_flags;
};
