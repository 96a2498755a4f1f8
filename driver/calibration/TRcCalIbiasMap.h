#pragma once

#include "TRcCal.h"
#include "TRcCalAdcIndex.h"

#include <map>
#include <memory>

class DDrPartList;
class TRcCalDescA;
class TRcCalTimers;
class TRcCalibratorIBias;
class TRcDescBoardA;
struct TRcChanConf;

// The input-bias calibrations of a board's channels, one calibrator per
// input, impedance class, path, bandwidth limit, full scale and delay case,
// made when a step, a file or a look-up first names it. The board enters it
// in its calibration part list.
class TRcCalIbiasMap : public TRcCal
{
public:
    // The part list is not used.
    TRcCalIbiasMap(DDrPartList& partList, const TRcCal::Id& id, TRcCalTimers& timers,
                   const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc);
    TRcCalIbiasMap(const TRcCalIbiasMap&) = delete;
    TRcCalIbiasMap& operator=(const TRcCalIbiasMap&) = delete;
    ~TRcCalIbiasMap() override;

    // The verdict is the step's calibrator's; a step naming no channel of
    // the board is not supported.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    // A fast calibration clears the step channel's table, any other the
    // step calibrator's tables.
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    // Per calibrator in key order: the map's id, the key, the calibrator's
    // block, the map's id.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // Entries while the next byte is the map's id; a key out of its ranges
    // ends the load as a corrupted file before any calibrator is touched.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Null when the key has no calibrator.
    TRcCalibratorIBias* Get(const TRcCalAdcIndex& index) const;
    // Made when the key has none.
    TRcCalibratorIBias* GetCalVal(const TRcCalAdcIndex& index);
    std::unique_ptr<TRcCalibratorIBias> new_TRcCalibratorIBias() const;

private:
    // The step's key and its calibrator; null without a channel.
    TRcCalibratorIBias* StepCalibrator(TRcCalibratorMeasuresA& measures, const TRcCalSeqSetup& setup,
                                       TRcChanConf& conf);

    std::map<TRcCalAdcIndex, std::unique_ptr<TRcCalibratorIBias>> m_entries;
    TRcCalTimers& m_timers;
    const TRcCalDescA& m_calDesc;
    const TRcDescBoardA& m_boardDesc;
};
