#pragma once

#include "TRcCal.h"
#include "TRcCalResyncMap.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTDCResynch.h"

class DDrBoardId;
class TRcCalTimers;
class TRcDescBoardA;
class UTlAttrList;

// The TDC of a test family's board as a calibration part, with the board's
// trigger resynchronisation map on its time per code: no product part holds
// the TDC calibrator outside its family. A step calibrates the TDC at the
// step channel's converter rate, the resynchronisation inverted as the map
// holds it for the channel's path and delay case.
class TestTdcCalPart : public TRcCal
{
public:
    TestTdcCalPart(UTlAttrList& attrList, TRcCalTimers& timers, const DDrBoardId& board,
                   const TRcDescBoardA& boardDesc, const TRcCalibratorTDC::CalConstants& set,
                   const TRcCalibratorTDCResynch::CalConstants& resyncSet);

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    TRcCalibratorTDC& GetTdc() { return m_tdc; }
    TRcCalResyncMap& GetResyncMap() { return m_resyncMap; }

private:
    TRcCalibratorTDC m_tdc;
    TRcCalResyncMap m_resyncMap;
};
