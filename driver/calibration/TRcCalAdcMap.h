#pragma once

#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "TRcCalAdcKeyedMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"

#include <cstdint>
#include <memory>
#include <string>

class DDrPartList;
class TRcCalDescA;
class TRcCalTimers;
class TRcChanDesc;
class TRcDescBoardA;
struct TRcChanConf;

// The offset, relative-offset and gain calibrations of a board's channels,
// one joint calibrator per input, impedance class, path, bandwidth limit,
// full scale and delay case, made when a step, a file or a look-up first
// names it. The board enters it in its calibration part list.
class TRcCalAdcMap : public TRcCalAdcKeyedMap<TRcCalibratorOffsetRelAndGain>
{
public:
    // The part list is not used.
    TRcCalAdcMap(DDrPartList& partList, const TRcCal::Id& id, TRcCalTimers& timers,
                 const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc);
    TRcCalAdcMap(const TRcCalAdcMap&) = delete;
    TRcCalAdcMap& operator=(const TRcCalAdcMap&) = delete;
    ~TRcCalAdcMap() override;

    // The verdict is the step's calibrator's; a step naming no channel of
    // the board is not supported.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    std::unique_ptr<TRcCalibratorOffsetRelAndGain>
    new_TRcCalibratorOffsetRelAndGain(const TRcCalAdcIndex& index) const;

    // The last calibration of the channel's user setting (input A, its
    // calibration impedance, bandwidth limit and full scale, the
    // configuration's path and delay case): its time, its text ("Not
    // calibrated" for none) and its board temperature.
    int32_t GetLastCalTimeStamp(const TRcChanDesc& chanDesc, const TRcChanConf& conf);
    std::string GetLastCalTimeStampString(const TRcChanDesc& chanDesc, const TRcChanConf& conf);
    double GetLastCalTemperature(const TRcChanDesc& chanDesc, const TRcChanConf& conf);
    // One calibrated value for a test interface: 0 the channel's offset
    // correction, 1 the gain of converter 0 (-1 without converters), 2 the
    // relative offset and 3 the gain of converter adc; other codes write
    // nothing. A converter outside 0..7 writes nothing and answers
    // MORVANE_ERROR_SETUP_NOT_AVAILABLE.
    DDrStatus TestCalParam(const TRcChanDesc& chanDesc, const TRcChanConf& conf, const MvCalParam& param,
                           MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t adc, int32_t* value);

protected:
    std::unique_ptr<TRcCalibratorOffsetRelAndGain> NewCalibrator(const TRcCalAdcIndex& index) const override;

private:
    // The calibrator of the channel's user setting.
    TRcCalibratorOffsetRelAndGain* UserCalibrator(const TRcChanDesc& chanDesc, const TRcChanConf& conf);

    TRcCalTimers& m_timers;
    const TRcCalDescA& m_calDesc;
};
