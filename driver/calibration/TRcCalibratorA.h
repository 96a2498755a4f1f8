#pragma once

#include "MvCkState.h"
#include "MvChannelCodes.h"
#include "MvDelayCase.h"
#include "MvPath.h"

#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalAdcIndex;
class TRcCalFlags;
class TRcCalStatus;
class TRcChanDesc;

// The calibrator of a board of the older generation: one object per board
// that calibrates the whole board for each kind of calibration and answers,
// afterwards, every correction the board's controls program (offsets, gains,
// delays, trigger levels, time-to-digital constants). A family derives its
// own; what a family cannot calibrate answers MORVANE_ERROR_NOT_SUPPORTED.
class TRcCalibratorA
{
public:
    // The codings of the channel setups: 0 input A, 1 input B; 0 ground,
    // 1 1 MOhm, 2 50 Ohm, 3 and 4 their calibration variants.
    using MultiInput = int32_t;
    using Impedance = int32_t;

    TRcCalibratorA() = default;
    TRcCalibratorA(const TRcCalibratorA&) = delete;
    TRcCalibratorA& operator=(const TRcCalibratorA&) = delete;
    virtual ~TRcCalibratorA();

    virtual DDrStatus Calibrate(const TRcCalFlags& flags, bool* restart);
    // The temperature is the board's when the calibration starts; the
    // verdict of the run merges into status.
    virtual DDrStatus CalibrateFull(const TRcCalFlags& flags, double temperature, TRcCalStatus& status);
    virtual DDrStatus CalibrateLUV(const TRcCalFlags& flags, double temperature, TRcCalStatus& status);
    virtual DDrStatus CalibrateFast(const TRcCalFlags& flags, double temperature, TRcCalStatus& status,
                                    bool keep);
    virtual DDrStatus CalibrateAutocalib(const TRcCalFlags& flags, double temperature, TRcCalStatus& status,
                                         bool keep);
    virtual int32_t GetCorrOffsetDelta(const TRcChanDesc& chanDesc, const TRcCalAdcIndex& index,
                                       double adcRate, double offset) const = 0;
    virtual double GetCorrTrigGain(const TRcChanDesc& chanDesc, const MultiInput& input, Impedance impedance,
                                   MvPath path, MvFixedFS fullScale, int32_t first, int32_t second) const = 0;
    virtual int32_t GetCorrTrigOffset(const TRcChanDesc& chanDesc, const MultiInput& input,
                                      Impedance impedance, MvPath path, MvFixedFS fullScale, int32_t first,
                                      int32_t second, int32_t slope) const = 0;
    virtual int32_t GetCorrADCDelay(int32_t adc, MvPath path, double adcRate,
                                    MvDelayCase delayCase) const = 0;
    virtual int32_t GetCorrADCGain(int32_t adc, const TRcCalAdcIndex& index, double adcRate) const = 0;
    virtual int32_t GetCorrADCOffset(int32_t adc, const TRcCalAdcIndex& index, double adcRate) const = 0;
    virtual int32_t GetIBiasCorrDac(const TRcChanDesc& chanDesc, const TRcCalAdcIndex& index,
                                    double adcRate) const = 0;
    virtual int32_t GetCorrADCSampEff(int32_t adc, MvPath path, double adcRate,
                                      MvDelayCase delayCase) const = 0;
    virtual bool GetCorrTrigResyncInvert(MvPath path, MvDelayCase delayCase, double adcRate,
                                         MvCkState clockState) const = 0;
    virtual double GetCorrTrigResyncDeltaT(MvPath path, MvDelayCase delayCase, double adcRate,
                                           MvCkState clockState) const = 0;
    virtual int32_t Support_GetLastCal() const = 0;
    virtual int32_t GetLastCalTimeStamp(const TRcChanDesc& chanDesc) const = 0;
    virtual std::string GetLastCalTimeStampString(const TRcChanDesc& chanDesc) const = 0;
    virtual double GetLastCalTemperature(const TRcChanDesc& chanDesc) const = 0;
    virtual int32_t GetTDCRangeToUse(double adcRate) const = 0;
    virtual double GetTDCRangeDelay(double adcRate) const = 0;
    virtual double GetTDCTimePerBin(double adcRate) const = 0;
    virtual int32_t GetTDCRefCurrent(double adcRate) const;
    virtual int32_t GetTDCOffset(double adcRate) const;
    virtual double GetCalTimeEstimateFactor() const;
    virtual DDrStatus OutputCalCorrCSVFile(const char* serial) = 0;
    virtual void ClearCalCorrCSVFile() = 0;
    virtual DDrStatus TestCalCurve(const TRcChanDesc& chanDesc, int32_t a, int32_t b, double c, int32_t d,
                                   int32_t e, int32_t f, int32_t g, int32_t h, double i, int32_t j, int32_t k,
                                   int32_t l, double m, double n, double* out1, double* out2) = 0;
    virtual DDrStatus TestCalParam(const TRcChanDesc& chanDesc, int32_t param, MvFixedFS fullScale,
                                   double value, MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t c,
                                   int32_t d, double e, int32_t f, int32_t g, int32_t* outLong,
                                   double* outDouble) = 0;
};
