#pragma once

#include "DDrStatus.h"
#include "TRcCalStatus.h"

#include <cstdint>

class DDrCalProgress;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalFlags;
class TRcCalSeqSetup;
class TRcCalibratorMeasuresA;
class TRcLUVSetup;
class UTlLogFile;

// A part of a board that holds calibration values. Its identity finds it in
// the board's calibration part list and frames its block in a calibration
// file (one unsigned byte there).
class TRcCal
{
public:
    // Value 10 stays unassigned: it is the separator byte 0x0A that ends each
    // part's block in a calibration file.
    enum Id : int32_t
    {
        IdFEN863_BaseBoard_CalTDC = 0,
        IdFEN863_BaseBoard_CalResync = 1,
        IdFEN863_Mezzanine = 2,
        IdBoard_CalAdcGainOffset = 3,
        IdBoard_CalIbias = 4,
        IdBoard_CalDelay = 5,
        IdBoard_CalSampEfficiency = 6,
        IdBoard_CalGEn = 7,
        IdMezzanine00 = 8,
        IdMezzanine01 = 9,
        IdAdc_Delay = 11,
        IdJib368_00_CalTrigger = 12,
        IdJib368_01_CalTrigger = 13,
        IdJib368_02_CalTrigger = 14,
        IdJib368_03_CalTrigger = 15,
        IdTrigExt1_CalTrigger = 16,
        IdTrigger_CalTrigger = 17,
        IdChannel00 = 18,
        IdChannel01 = 19,
        IdChannel02 = 20,
        IdChannel03 = 21,
        IdChannel04 = 22,
        IdChannel05 = 23,
        IdChannel06 = 24,
        IdChannel07 = 25,
        IdDigitizer00_SampEff = 27,
        IdDigitizer01_SampEff = 28,
        IdDigitizer02_SampEff = 29,
        IdDigitizer03_SampEff = 30,
        IdDDrMemory00 = 31,
        IdDDrMemory01 = 32,
    };

    explicit TRcCal(Id calId) : id(calId) {}
    virtual ~TRcCal() = default;

    virtual TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                   TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                                   double temperature, DDrCalProgress& progress) = 0;
    virtual void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                          const TRcCalSeqSetup& setup) = 0;
    // Appends the part's lines of the correction table.
    virtual void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) = 0;
    virtual DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const = 0;
    virtual DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) = 0;

    // The identity's name; "Unknown" for a value no part carries.
    static const char* GetNameStr(const Id& calId);

    // Writes the identity as one unsigned byte.
    DDrStatus SaveId(TRcCalBinFileBufferOut& buffer) const;
    Id GetId() const { return id; }
    // Whether the buffer's next byte, read without moving on, is the
    // identity; with no byte left, 0 is compared.
    bool IsMyId(TRcCalBinFileBufferIn& buffer) const { return IsNextId(buffer, id); }
    static bool IsNextId(TRcCalBinFileBufferIn& buffer, int32_t id);

    Id id;
};
