#pragma once

#include "DDrStatus.h"
#include "TRcCalStatus.h"

#include <cstdint>

class DDrCalProgress;
class TRcBoard;
class TRcCalDescKX823A;
class TRcCalFlags;
class TRcCalPartList;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcDesc;
class UTlAttrList;
class UTlIniFile;
class UTlLogFile;

// The calibrator of the KX823-family boards: each calibration builds one of
// the family's sequences and runs it, with the board's measurement service,
// calibratable parts, log and progress, which it keeps without owning. The
// number of inputs and impedances to calibrate come from the board's first
// digitizer channel.
class TRcCalibratorLikeKX823A
{
public:
    // The timers, the attribute list and the ini file are not kept.
    TRcCalibratorLikeKX823A(TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts,
                            TRcCalTimers& timers, const TRcCalDescKX823A& calDesc, bool ddrPresent,
                            TRcBoard* board, UTlAttrList& attrList, const TRcDesc& desc, UTlLogFile& logFile,
                            const UTlIniFile& iniFile, DDrCalProgress& progress);
    TRcCalibratorLikeKX823A(const TRcCalibratorLikeKX823A&) = delete;
    TRcCalibratorLikeKX823A& operator=(const TRcCalibratorLikeKX823A&) = delete;

    // Every path; a pending cancel returns before the board is touched.
    DDrStatus CalibrateFull(const char* serial, const TRcCalFlags& flags, double temperature,
                            TRcCalStatus& status);
    // The user's current path; a pending cancel returns before the board is
    // touched.
    DDrStatus CalibrateLUV(const char* serial, const TRcCalFlags& flags, double temperature,
                           TRcCalStatus& status);
    // The request's channel, or every channel, at the user's settings, on the
    // internal or on the external clock.
    DDrStatus CalibrateFast(const char* serial, const TRcCalFlags& flags, double temperature,
                            TRcCalStatus& status, bool externalClock);
    TRcCalStatus CalibrateFastChanIntCk(const char* serial, const TRcCalFlags& flags, double temperature);
    // Nothing is calibrated when the external clock cannot be used; the
    // steps run at the board's own temperature.
    TRcCalStatus CalibrateFastChanExtCk(const char* serial, const TRcCalFlags& flags);

    int32_t GetNbrInputs() const { return m_nbrInputs; }
    int32_t GetNbrImpedances() const { return m_nbrImpedances; }

private:
    const TRcDesc& m_desc;
    const TRcCalDescKX823A& m_calDesc;
    const TRcCalPartList& m_parts;
    TRcBoard* m_board;
    int32_t m_nbrImpedances = 0;
    int32_t m_nbrInputs = 0;
    UTlLogFile& m_logFile;
    DDrCalProgress& m_progress;
    TRcCalibratorMeasuresA& m_measures;
    bool m_ddrPresent;
};
