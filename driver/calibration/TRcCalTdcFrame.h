#pragma once

#include <cstdint>

class TRcBoardConfA;
class TRcCalStatus;
class TRcCalibratorMeasuresA;
class TRcTbSetup;

// The acquisition settings of a TDC calibration: the board configuration
// in its one-converter calibration mode, ten samples without trigger delay.
// The kept samples and delay are put back by Restore, which also computes
// the configuration again unless the run was interrupted.
class TRcCalTdcFrame
{
public:
    // Changes nothing when the service has no time base or configuration.
    explicit TRcCalTdcFrame(TRcCalibratorMeasuresA& measures);

    bool IsValid() const { return m_tbSetup != nullptr && m_boardConf != nullptr; }
    TRcTbSetup* GetTimeBase() const { return m_tbSetup; }
    TRcBoardConfA* GetBoardConf() const { return m_boardConf; }
    void Enter() const;
    void Restore(TRcCalStatus& status) const;

private:
    TRcCalibratorMeasuresA& m_measures;
    TRcTbSetup* m_tbSetup;
    TRcBoardConfA* m_boardConf;
    int32_t m_samples = 0;
    double m_delay = 0.0;
};
