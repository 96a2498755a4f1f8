#pragma once

#include "TRcCal.h"

#include <cstdint>

class TRcChanDesc;

// A calibratable part of the test family's board: its value is the mean
// code of one channel, acquired and reduced through the measurement
// service. It clears to 0, lists itself in the correction table and keeps
// the value in its calibration-file block.
class TestMeanCalPart : public TRcCal
{
public:
    // The channel's internal number gives the identity: IdChannel00 upward.
    explicit TestMeanCalPart(const TRcChanDesc& chanDesc);

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    double GetMean() const { return m_mean; }

private:
    const TRcChanDesc& m_chanDesc;
    double m_mean = 0.0;
};
