#pragma once

#include "TRcCalAdcKeyedMap.h"
#include "TRcCalibratorIBias.h"

#include <memory>

class DDrPartList;
class TRcCalDescA;
class TRcCalTimers;
class TRcDescBoardA;
struct TRcChanConf;

// The input-bias calibrations of a board's channels, one calibrator per
// input, impedance class, path, bandwidth limit, full scale and delay case,
// made when a step, a file or a look-up first names it. The board enters it
// in its calibration part list.
class TRcCalIbiasMap : public TRcCalAdcKeyedMap<TRcCalibratorIBias>
{
public:
    // The part list is not used.
    TRcCalIbiasMap(DDrPartList& partList, const TRcCal::Id& id, TRcCalTimers& timers,
                   const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc);
    TRcCalIbiasMap(const TRcCalIbiasMap&) = delete;
    TRcCalIbiasMap& operator=(const TRcCalIbiasMap&) = delete;
    ~TRcCalIbiasMap() override;

    // The verdict is the step's calibrator's; a step naming no channel of
    // the board is not supported.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    std::unique_ptr<TRcCalibratorIBias> new_TRcCalibratorIBias() const;

protected:
    std::unique_ptr<TRcCalibratorIBias> NewCalibrator(const TRcCalAdcIndex& index) const override;

private:
    TRcCalTimers& m_timers;
    const TRcCalDescA& m_calDesc;
};
