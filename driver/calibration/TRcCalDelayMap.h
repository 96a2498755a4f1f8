#pragma once

#include "DDrStatus.h"
#include "MvCalParam.h"
#include "MvPath.h"
#include "TRcCal.h"
#include "TRcCalGrid.h"
#include "TRcCalibratorDelay.h"

#include <cstdint>

class DDrPartList;
class TRcCalDelayIndex;
class TRcCalDescA;
class TRcChanDesc;
class TRcDescBoardA;
class UTlAttrList;
class UTlTimer;
struct TRcChanConf;

// The delay calibrations of a board, one calibrator per path and delay case,
// all made with the map on the board's delay constants. A cell outside the
// board's paths and the seven delay cases holds no calibrator: it reads as
// uncalibrated and a step on it calibrates and clears nothing. The file
// holds every cell's block, path by path, without framing.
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
    // Parameter 4: the delay code of the converter (0 to 7) in the
    // configuration's cell at its converter rate. A configuration without
    // delay case or cell, or another converter, is not available; other
    // parameters are not supported.
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, int32_t adc,
                           int32_t* value) const;
    // The diagnostics on the path's combination at an internal-clock
    // interval, the measurement service's combination put back after.
    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                                double sampInterval, int32_t n, double* out1, double* out2);
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                             int32_t relAdc, double sampInterval, int32_t nPoints, double codeStart,
                             double codeEnd, double* codes, double* delays);

private:
    // The calibrator of the step's cell, null outside the grid.
    TRcCalibratorDelay* StepCell(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                 TRcChanConf& conf) const;

    TRcCalGrid<TRcCalibratorDelay> m_cells;
};
