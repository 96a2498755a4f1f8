#pragma once

#include "TRcCal.h"

class DDrPartList;
class TRcCalDelayIndex;
class TRcCalDescA;
class TRcCalibratorDelay;
class TRcDescBoardA;
class UTlAttrList;
class UTlTimer;

// The delay calibrations of a board, one calibrator per path and delay case.
// It holds and calibrates nothing yet: every look-up finds no calibrator, a
// file that holds entries for it cannot be loaded and it writes nothing.
class TRcCalDelayMap : public TRcCal
{
public:
    TRcCalDelayMap(UTlAttrList& attrList, DDrPartList& partList, const TRcCal::Id& id, UTlTimer& timer,
                   const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc);
    TRcCalDelayMap(const TRcCalDelayMap&) = delete;
    TRcCalDelayMap& operator=(const TRcCalDelayMap&) = delete;
    ~TRcCalDelayMap() override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Null when the cell has no calibrator.
    TRcCalibratorDelay* Get(const TRcCalDelayIndex& index) const;
};
