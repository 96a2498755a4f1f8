#pragma once

#include "TRcCal.h"
#include "TRcCalAdcIndex.h"

#include <map>
#include <memory>

class DDrPartList;
class TRcCalDescA;
class TRcCalTimers;
class TRcCalibratorOffsetRelAndGain;
class TRcDescBoardA;

// The offset, relative-offset and gain calibrations of a board's channels,
// one joint calibrator per key. The board enters it in its calibration part
// list. It holds and calibrates nothing yet; a file that holds entries for it
// cannot be loaded, an empty map writes nothing.
class TRcCalAdcMap : public TRcCal
{
public:
    TRcCalAdcMap(DDrPartList& partList, const TRcCal::Id& id, TRcCalTimers& timers,
                 const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc);
    TRcCalAdcMap(const TRcCalAdcMap&) = delete;
    TRcCalAdcMap& operator=(const TRcCalAdcMap&) = delete;
    ~TRcCalAdcMap() override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Null when the key has no calibrator.
    TRcCalibratorOffsetRelAndGain* Get(const TRcCalAdcIndex& index) const;

private:
    std::map<TRcCalAdcIndex, std::unique_ptr<TRcCalibratorOffsetRelAndGain>> m_entries;
};
