#pragma once

#include "DDrStatus.h"
#include "TRcCalInfo.h"
#include "TRcCalStatus.h"

#include <cstdint>
#include <string>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalibratorMeasuresA;
struct TRcChanConf;

// The base of every calibrated value a calibrator iterates on (an offset, a
// gain, a trigger level, a delay ...): the verdict of its last calibration
// with the number of iterations that took, and the kind of DAC behind it.
class TRcCalibratorValueA
{
public:
    // The kind of DAC behind the value, which sets its window of codes.
    enum Type : int32_t
    {
        TypeDac = 0,
        TypeDacFromZero = 1,
        TypeDacSigned = 2,
        TypeTrigTdc = 3,
    };

    // The first iteration at which the tolerance is widened by the failure
    // factor and the verdict becomes final.
    static constexpr int32_t LastIterationInProgress = 9;

    // Not calibrated yet: an invalid verdict after -1 iterations.
    explicit TRcCalibratorValueA(const Type& type);
    TRcCalibratorValueA(const TRcCalibratorValueA&) = default;
    TRcCalibratorValueA& operator=(const TRcCalibratorValueA&) = default;
    virtual ~TRcCalibratorValueA();

    // Resets the value's corrections.
    virtual void Clear() = 0;
    virtual const TRcCalStatus& GetStatus() const;
    virtual std::string GetStatusString() const;
    virtual int32_t GetIterationsNbr() const;
    virtual void SetStatus(const TRcCalStatus& status, int32_t iterations);
    // The verdict of a measured deviation after an iteration that reached
    // the given DAC code: in progress while the deviation is outside the
    // tolerance before the tenth iteration, then failed outside the widened
    // tolerance; a DAC code near the ends of its range only warns.
    virtual void SetStatus(double deviation, double tolerance, int32_t iteration, int32_t dac,
                           int32_t dacCodes, double failFactor);
    // As above when the measure succeeded; otherwise keeps the given verdict.
    virtual const TRcCalStatus& SetStatus(double deviation, double tolerance, int32_t iteration, int32_t dac,
                                          int32_t dacCodes, const TRcCalStatus& status, double failFactor);
    // Two signed bytes: the iteration count and the verdict.
    virtual DDrStatus CalSaveInfoToFile(TRcCalBinFileBufferOut& buffer) const;
    // A record that cannot be read whole, or whose verdict is unknown,
    // leaves the value as it was.
    virtual DDrStatus CalLoadInfoFromFile(TRcCalBinFileBufferIn& buffer);

    Type GetType() const { return m_type; }
    bool IsCalInProgress() const;
    bool IsCalInvalid() const;
    // Verdicts below a warning.
    bool IsCalFailed() const;

    // The lowest and highest DAC code a calibration may end on without a
    // warning; with a margin, 2.5 % of the codes (at least one) are kept
    // free at each end.
    static void GetDacWindow(const Type& type, int32_t dacCodes, bool withMargin, int32_t* lowest,
                             int32_t* highest);

    std::string& GetProgressInfo(std::string& out, const char* label, int32_t iteration, int32_t dac,
                                 double measure, const char* unit, double stdev1, double stdev2) const;
    // The heading line of a value's calibration in the progress log; adc
    // below 0 for a value of no ADC.
    std::string& GetProgressInfoTitle(std::string& out, const char* label, const TRcChanConf& conf,
                                      int32_t adc, const TRcCalibratorMeasuresA* measures,
                                      double adcRate) const;
    std::string& GetFailedCalInfo(std::string& out, const char* label, int32_t channel, int32_t adc,
                                  double fullScaleVolts, double sampleRate, int32_t dac, int32_t dacCodes,
                                  double measure, double tolerance, const char* unit,
                                  double failFactor) const;
    // The failure line of a value of a known channel configuration; the
    // measure and the tolerance are printed with the caller's format in at
    // most 9 characters each.
    std::string& GetFailedCalInfoExt(std::string& out, const char* label, const TRcChanConf& conf,
                                     int32_t adc, const TRcCalibratorMeasuresA* measures, int32_t dac,
                                     int32_t dacCodes, double measure, double tolerance,
                                     const char* numberFormat, const char* unit, double failFactor) const;

    // The record of a value just calibrated: now, the board temperature,
    // the value's verdict and iterations, its channel and ADC (-1 for none).
    static TRcCalInfo GetCalInfos(double temperature, const TRcCalibratorValueA& value, int32_t channel,
                                  int32_t adc);
    // "Not calibrated" for 0, else the C library's time text without its
    // line feed.
    static std::string GetTimeString(const int32_t& t);
    // One progress line over the ADCs of a configuration; the arrays are
    // indexed by the ADC's position on the board.
    static std::string& GetProgressMultiInfo(std::string& out, const char* label, int32_t iteration,
                                             const TRcChanConf& conf, const int32_t* dacs,
                                             const double* measures, const TRcCalibratorValueA* const* values,
                                             const char* unit, bool skipFirstAdc);

private:
    TRcCalStatus m_status;
    int32_t m_iterationsNbr = -1;
    Type m_type;
};
