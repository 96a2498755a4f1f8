#pragma once

#include "TRcCal.h"
#include "TRcCalGrid.h"
#include "TRcCalibratorTDCResynch.h"
#include "UTlAttrCoherentLong.h"

#include <cstdint>

class TRcCalResyncIndex;
class TRcCalibratorTDC;
class TRcDescBoardA;
class UTlAttrList;
class UTlTimer;

// The trigger resynchronisation corrections of a board, one calibrator per
// path and delay case, all made with the map. A cell outside the board's
// paths and the seven delay cases holds no calibrator: it adds no delay and
// a step on it calibrates and clears nothing. A step calibrates with the
// time per code of the board's TDC. The file holds every cell's block, path
// by path, without framing.
class TRcCalResyncMap : public TRcCal
{
public:
    // With addAttribute, the inversion in force enters the board's list as
    // "m_invertResync" while the map lives.
    TRcCalResyncMap(UTlAttrList& attrList, const TRcCal::Id& id, UTlTimer& timer,
                    const TRcCalibratorTDCResynch::CalConstants& constants, const TRcDescBoardA& boardDesc,
                    const TRcCalibratorTDC& tdc, bool addAttribute);
    TRcCalResyncMap(const TRcCalResyncMap&) = delete;
    TRcCalResyncMap& operator=(const TRcCalResyncMap&) = delete;
    ~TRcCalResyncMap() override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Null when the cell has no calibrator.
    TRcCalibratorTDCResynch* Get(const TRcCalResyncIndex& index) const;
    // Takes the cell's inversion at the rate into "m_invertResync", when the
    // cell has a calibrator, and answers the attribute.
    bool GetInvert(const TRcCalResyncIndex& index, double frequency);
    // The delay the resynchronisation adds at the rate, seconds; 0 for a
    // cell without calibrator.
    double GetDelta(const TRcCalResyncIndex& index, double frequency) const;

private:
    TRcCalibratorTDCResynch* StepCell(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                      TRcChanConf& conf) const;

    UTlAttrList& m_attrList;
    const TRcCalibratorTDC& m_tdc;
    UTlAttrCoherentLong m_invertResync;
    bool m_attributeAdded;
    TRcCalGrid<TRcCalibratorTDCResynch> m_cells;
};
