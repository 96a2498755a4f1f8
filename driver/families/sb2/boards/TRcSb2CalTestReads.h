#pragma once

#include "DDrStatus.h"
#include "MvChannelCodes.h"

#include <cstdint>

class TRcBoard;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalDescKX858;
class TRcCalibratorMeasuresA;
class TRcCalibratorSampEffFir;
class TRcChanDesc;
class TRcDesc;
class TRcTimebaseCntrlLikeKX858;
class TRcTriggerCntrlA;

// The calibration test reads the boards of the second synchronisation bus
// answer alike: one calibration parameter of a channel on a given channel
// combination and sampling interval, and one delay curve, measured on the
// board's calibration measures. A board without measures (or, for the
// curve, without a timebase) answers that they are not supported.
class TRcSb2CalTestReads
{
public:
    // The board's parts the reads use; none is owned.
    struct Parts
    {
        TRcBoard& board;
        const TRcDesc& desc;
        const TRcCalDescKX858& calDesc;
        TRcCalibratorMeasuresA* measures;
        TRcCalAdcMap* adcMap;
        TRcCalDelayMap* delayMap;
        TRcCalibratorSampEffFir* sampEff;
        TRcTriggerCntrlA* trigger;
        TRcTimebaseCntrlLikeKX858* timebase;
    };

    static DDrStatus TestCalParam(const Parts& parts, const TRcChanDesc& channel, int32_t param,
                                  MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t p6,
                                  int32_t combination1, int32_t combination2, int32_t adc, double interval,
                                  int32_t p11, int32_t p12, int32_t* out, double* outValue);
    static DDrStatus TestCalCurve(const Parts& parts, const TRcChanDesc& channel, int32_t mode,
                                  int32_t combination1, int32_t combination2, int32_t p9, double p10,
                                  int32_t p13, double p14, double p15, double* outA, double* outB);

private:
    static DDrStatus ReadCalParam(const Parts& parts, const TRcChanDesc& channel, int32_t param,
                                  MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t p6, int32_t adc,
                                  double interval, int32_t p11, int32_t p12, int32_t* out, double* outValue);
};
