#pragma once

#include "TRcCal.h"
#include "TRcCalIntTrigIndex.h"

#include <map>
#include <memory>

class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;
class TRcCalibratorTrigger;
class TRcChanDesc;

// The internal-trigger calibrations of one input, one calibrator per key,
// made on first use with the board's internal-trigger constants. The map
// enters itself in the board's calibration part list and leaves it when it
// goes. The file holds each calibrator framed by the map's identity, behind
// its key. A step calibrates both comparators, DC then HF-reject coupling
// each, by the standard method on boards of the old triggers, else by the
// JIB368 method, until a run is interrupted.
class TRcCalIntTrigMap : public TRcCal
{
public:
    TRcCalIntTrigMap(TRcCalPartList& partList, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                     const TRcCal::Id& id);
    TRcCalIntTrigMap(const TRcCalIntTrigMap&) = delete;
    TRcCalIntTrigMap& operator=(const TRcCalIntTrigMap&) = delete;
    ~TRcCalIntTrigMap() override;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    // Clears the step's calibrators that exist; none is made.
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // Null when the key has no calibrator.
    TRcCalibratorTrigger* Get(const TRcCalIntTrigIndex& index) const;
    // The key's calibrator, made when missing.
    TRcCalibratorTrigger* GetIntTrig(const TRcCalIntTrigIndex& index);

private:
    // The key of the step's channel for a comparator and a coupling class.
    static TRcCalIntTrigIndex StepIndex(const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                                        int32_t comparator, int32_t coupling);

    TRcCalPartList& m_partList;
    TRcCalTimers& m_timers;
    const TRcCalDescA& m_calDesc;
    std::map<TRcCalIntTrigIndex, std::unique_ptr<TRcCalibratorTrigger>> m_entries;
};
