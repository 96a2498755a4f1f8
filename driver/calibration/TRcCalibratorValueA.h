#pragma once

#include "TRcCalStatus.h"

#include <cstdint>
#include <string>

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

    Type GetType() const { return m_type; }

    // "Not calibrated" for 0, else the C library's time text without its
    // line feed.
    static std::string GetTimeString(const int32_t& t);

private:
    TRcCalStatus m_status;
    int32_t m_iterationsNbr = -1;
    Type m_type;
};
