#pragma once

#include "DDrCalFlags.h"
#include "DTmCaliberSine.h"
#include "DTmCalibratorA.h"
#include "DTmParametersTDC.h"
#include "UTlFitSine.h"

#include <array>
#include <vector>

class DTmCalibratorMeasures;

// The sine calibration of JR598: a scan of one acquisition of the test
// signal's sine records, fitted with a ladder of starting frequencies until
// each timing channel holds 100 valid fits; their means make the caliber;
// a second acquisition fitted with it places each channel's phase
// discriminant in the gap its fitted phases leave on the circle.
class DTmCalibratorSine : public DTmCalibratorA
{
public:
    static constexpr int32_t NbrTimings = DTmCaliberSine::NbrTimings;
    static constexpr int32_t FitsKept = 100;
    static constexpr uint32_t RecordsPerAcq = 832;
    static constexpr double LowestFrequency = 1.3e8;
    static constexpr double HighestFrequency = 1.5e8;
    static constexpr int32_t Candidates = 40;
    static constexpr int32_t RingBins = 32;

    using FitLists = std::array<std::vector<UTlFittedSine>, NbrTimings>;
    // Bin 0 below the circle, 1 to 32 its ring, 33 at 2 pi and above.
    using PhaseHistogram = std::array<int32_t, RingBins + 2>;

    DTmCalibratorSine(DTmCalibratorMeasures* measures, DDrCalProgress& progress, UTlLogFile& log);

    // The caliber receives the result only when the calibration succeeds.
    virtual DDrStatus Calibrate(const DTmParametersTDC& parameters, const DDrCalFlags& flags,
                                DTmCaliberSine* caliber);

    static DDrStatus AddCalibers(const DTmCaliberSine& base, double lowest, double highest, int32_t count,
                                 std::vector<DTmCaliberSine>& list);
    // Fits one acquisition's records with the calibers in turn, whatever the
    // acquisition answered, and answers the acquisition's status; a time-out,
    // which only ends the acquisition, answers the status of its other steps.
    DDrStatus ExecuteMeasure(int32_t nbrAcq, const std::vector<DTmCaliberSine>& calibers, FitLists& fits);
    DDrStatus GuessCaliber(const FitLists& fits, DTmCaliberSine& caliber);
    DDrStatus GuessPhaseGap(FitLists& fits, DTmCaliberSine& caliber);

    static int32_t PhaseBin(double phase);
    // The discriminant of timing channel t in the middle of the emptiest
    // window of the ring for a sine of frequency f; `discriminant0` is timing
    // channel 0's, which decides the side of a window that wraps.
    static double PhaseGapDiscriminant(const PhaseHistogram& histogram, double f, int32_t t,
                                       double discriminant0);

    const DTmParametersTDC& GetCalParameters() const { return m_calParameters; }

private:
    bool IsVerbose() const { return m_flags.IsVerbose(); }

    DTmParametersTDC m_calParameters;
    DTmCalibratorMeasures* m_measures;
    DDrCalFlags m_flags;
};
