#pragma once

#include "TRcCalExtTrigIndex.h"
#include "TRcCalStatus.h"

#include <cstdint>
#include <map>
#include <memory>

class DDrCalProgress;
class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalDescA;
class TRcCalFlags;
class TRcCalSeqSetup;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcCalibratorTrigger;
class TRcDescBoardA;
class TRcLUVSetup;
class UTlLogFile;

// The external-trigger calibrations of a board, one calibrator per key, made
// on first use with the board's external-trigger constants at the key's full
// scale. The part that holds it frames its entries with its own identity.
// A step calibrates every external full scale of the measurement service,
// both comparators and both coupling classes each, by the JIB368 method;
// every full scale after the first takes the first one's gains.
class TRcCalExtTrigMap
{
public:
    TRcCalExtTrigMap(signed char id, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                     const TRcDescBoardA& boardDesc);
    TRcCalExtTrigMap(const TRcCalExtTrigMap&) = delete;
    TRcCalExtTrigMap& operator=(const TRcCalExtTrigMap&) = delete;
    virtual ~TRcCalExtTrigMap();

    virtual TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                   TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                                   double temperature, DDrCalProgress& progress);
    virtual void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                          const TRcCalSeqSetup& setup);
    virtual void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile);
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);

    // Null when the key has no calibrator.
    TRcCalibratorTrigger* Get(const TRcCalExtTrigIndex& index) const;
    // The key's calibrator, made when missing.
    TRcCalibratorTrigger* GetExtTrig(const TRcCalExtTrigIndex& index);

private:
    signed char m_id;
    TRcCalTimers& m_timers;
    const TRcCalDescA& m_calDesc;
    std::map<TRcCalExtTrigIndex, std::unique_ptr<TRcCalibratorTrigger>> m_entries;
};
