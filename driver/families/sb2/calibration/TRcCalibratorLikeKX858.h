#pragma once

#include "DDrStatus.h"
#include "TRcCalStatus.h"

#include <cstdint>
#include <memory>

class DDrCalProgress;
class TRcBoard;
class TRcCalDescKX858;
class TRcCalFlags;
class TRcCalPartList;
class TRcCalSeqKX858;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcDesc;
class UTlAttrList;
class UTlIniFile;
class UTlLogFile;

// The calibrator of the KX858 and GLT9066 boards: each calibration builds
// one of the family's sequences and runs it, with the board's measurement
// service, calibratable parts, log and progress, which it keeps without
// owning. The sequences take one input and the impedances of the board's
// first digitizer channel.
class TRcCalibratorLikeKX858
{
public:
    // The generator's calibration sequence, which the generator family
    // builds on this family's sequence.
    using GEnCalSeqFactory = std::unique_ptr<TRcCalSeqKX858> (*)(const char* serial,
                                                                 const TRcCalPartList& parts);

    // The timers, the attribute list and the ini file are not kept.
    TRcCalibratorLikeKX858(TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts,
                           TRcCalTimers& timers, const TRcCalDescKX858& calDesc, int32_t nbrMemories,
                           bool generator, TRcBoard* board, UTlAttrList& attrList, const TRcDesc& desc,
                           UTlLogFile& logFile, const UTlIniFile& iniFile, DDrCalProgress& progress);
    TRcCalibratorLikeKX858(const TRcCalibratorLikeKX858&) = delete;
    TRcCalibratorLikeKX858& operator=(const TRcCalibratorLikeKX858&) = delete;
    virtual ~TRcCalibratorLikeKX858();

    // Every path; a pending cancel returns before the board is touched.
    virtual DDrStatus CalibrateFull(const char* serial, const TRcCalFlags& flags, double temperature,
                                    TRcCalStatus& status);
    // The user's current path; a pending cancel returns before the board is
    // touched.
    virtual DDrStatus CalibrateLUV(const char* serial, const TRcCalFlags& flags, double temperature,
                                   TRcCalStatus& status);
    // The request's channel, or every channel, at the user's settings, on
    // the internal or on the external clock.
    virtual DDrStatus CalibrateFast(const char* serial, const TRcCalFlags& flags, double temperature,
                                    TRcCalStatus& status, bool externalClock);
    // The memories of the FRT1066, FRT9566 and QNT9066 modules, the
    // generator of the others; without the generator family's sequence, the
    // others are not supported. No cancel test and no change of the
    // measures' state.
    virtual DDrStatus CalibrateGEnOnly(const char* serial, const TRcCalFlags& flags, double temperature,
                                       TRcCalStatus& status);
    TRcCalStatus CalibrateFastChanIntCk(const char* serial, const TRcCalFlags& flags, double temperature);
    // Nothing is calibrated when the external clock cannot be used; the
    // steps run at the board's own temperature.
    TRcCalStatus CalibrateFastChanExtCk(const char* serial, const TRcCalFlags& flags);

    int32_t GetNbrImpedances() const { return m_nbrImpedances; }

    // Entered by the generator family when the library loads; returns the
    // factory it replaces.
    static GEnCalSeqFactory SetGEnCalSeqFactory(GEnCalSeqFactory factory);

private:
    const TRcDesc& m_desc;
    const TRcCalDescKX858& m_calDesc;
    const TRcCalPartList& m_parts;
    TRcBoard* m_board;
    int32_t m_nbrImpedances = 0;
    UTlLogFile& m_logFile;
    DDrCalProgress& m_progress;
    TRcCalibratorMeasuresA& m_measures;
    int32_t m_nbrMemories;
    bool m_generator;
};
