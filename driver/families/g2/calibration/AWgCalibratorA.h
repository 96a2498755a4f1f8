#pragma once

#include <cstdint>

class DDrStatus;

// The output calibration of a second-generation generator: calibrates the
// channels' offset and gain codes and tells the channel controls which
// calibration entry belongs to a full scale and a rate.
class AWgCalibratorA
{
public:
    virtual ~AWgCalibratorA();

    // MORVANE_WARN_NOT_CALIBRATED when a loop did not meet its bound; the
    // error of a failed write or load ends the run.
    virtual DDrStatus Calibrate() = 0;
    // The entries do not depend on the coupling.
    virtual int32_t GetVertCalibrationIndex(int32_t unused, int32_t coupling, int32_t fullScale,
                                            int32_t rateCode) const = 0;

    // One entry per full scale and calibration rate.
    int32_t GetNbrCalEntries() const { return m_nbrEntries; }

protected:
    int32_t m_nbrEntries = 1;
};
