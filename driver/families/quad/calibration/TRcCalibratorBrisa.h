#pragma once

#include "DDrStatus.h"
#include "TRcCalSeqBrisa.h"
#include "TRcCalStatus.h"

#include <cstdint>

class DDrCalProgress;
class TRcBoard;
class TRcCalDescBrisa;
class TRcCalFlags;
class TRcCalPartList;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcDescBrisa;
class UTlAttrList;
class UTlIniFile;
class UTlLogFile;

// Turns a calibration request of a Brisa board into one of its calibration
// sequences and runs it on the measurement service. A full or path
// calibration returns MORVANE_ERROR_OPERATION_CANCELLED before touching the
// board when a cancel is pending; the fast calibrations do not look.
class TRcCalibratorBrisa
{
public:
    using CalibrateWhichDDR = TRcCalSeqBrisa::CalibrateWhichDDR;

    TRcCalibratorBrisa(TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts, TRcCalTimers& timers,
                       const TRcCalDescBrisa& calDesc, TRcBoard* board, UTlAttrList& attrList,
                       const TRcDescBrisa& desc, UTlLogFile& logFile, const UTlIniFile& ini,
                       DDrCalProgress& progress);
    virtual ~TRcCalibratorBrisa();

    // The TDC alone, at temperature -1000 with request type 8: no clearing,
    // no step count, no cancel check.
    virtual DDrStatus CalibrateMini(const char* name);
    virtual DDrStatus CalibrateFull(const char* name, const TRcCalFlags& flags, double temperature,
                                    const CalibrateWhichDDR& which, TRcCalStatus& status);
    virtual DDrStatus CalibrateLUV(const char* name, const TRcCalFlags& flags, double temperature,
                                   const CalibrateWhichDDR& which, TRcCalStatus& status);
    // On the external clock the board's temperature replaces the given one.
    virtual DDrStatus CalibrateFast(const char* name, const TRcCalFlags& flags, double temperature,
                                    const CalibrateWhichDDR& which, TRcCalStatus& status, bool externalClock);

    int32_t GetNbrImpedances() const { return m_nbrImpedances; }

private:
    TRcCalStatus CalibrateFastChanIntCk(const char* name, const TRcCalFlags& flags, double temperature,
                                        const CalibrateWhichDDR& which);
    TRcCalStatus CalibrateFastChanExtCk(const char* name, const TRcCalFlags& flags,
                                        const CalibrateWhichDDR& which);

    const TRcDescBrisa& m_desc;
    const TRcCalDescBrisa& m_calDesc;
    const TRcCalPartList& m_parts;
    int32_t m_nbrImpedances;
    UTlLogFile& m_logFile;
    DDrCalProgress& m_progress;
    TRcCalibratorMeasuresA& m_measures;
    TRcBoard* m_board;
};
