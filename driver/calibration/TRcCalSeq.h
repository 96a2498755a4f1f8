#pragma once

#include "DDrStatus.h"
#include "TRcCal.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalStatus.h"

#include <list>
#include <string>
#include <utility>

class DDrCalProgress;
class TRcCalDescA;
class TRcCalFlags;
class TRcCalKeptValues;
class TRcCalPartList;
class TRcCalibratorMeasuresA;
class TRcLUVSetup;
class UTlLogFile;

// One calibration run of a board: the steps, each a part with the settings
// to apply before it calibrates, run in order until the end or until a step
// is interrupted (cancelled or timed out). An interrupted run leaves the
// parts it did not finish with the values they had before it. The board
// families fill the steps in their own sequences.
class TRcCalSeq
{
public:
    using Step = std::pair<TRcCal::Id, TRcCalSeqSetup>;

    static constexpr const char* CsvHeader =
        "Input,Imp,Path,BwLimit,Coupling,FScale,DelIndx,IntChan,Nbr,CalCategory,"
        "CalName,BoardTemp,Time,IterNb,Status,ADC Freq,Value\n";

    // Both must outlive the sequence.
    TRcCalSeq(const TRcCalPartList& parts, const char* boardSerial);
    virtual ~TRcCalSeq();

    TRcCalStatus Execute(const TRcCalFlags& flags, TRcCalibratorMeasuresA& measures, UTlLogFile& log,
                         const TRcCalDescA& calDesc, double temperature, DDrCalProgress& progress);
    void CalClear(const TRcCalFlags& flags, TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc);
    // Every listed part's lines of the correction table, written whole.
    DDrStatus CalOutputCsv(const TRcLUVSetup& luvSetup, const char* path);
    // "<calibration folder>/sn<serial>_calCorrections.csv"; the serial
    // cannot lead out of the folder.
    std::string GetCsvPath(const std::string& calibrationPath) const;
    // The same file name for a board's serial text.
    static std::string GetCsvPath(const std::string& calibrationPath, const std::string& serial);

    void AddStep(const TRcCal::Id& id, const TRcCalSeqSetup& setup) { steps.emplace_back(id, setup); }
    const std::list<Step>& GetSteps() const { return steps; }

protected:
    std::list<Step> steps;
    const TRcCalPartList& partList;
    const char* serial;

private:
    // The values of every part a step names, before anything is cleared;
    // out of memory when a part's values could not be kept for want of it.
    DDrStatus KeepValues(TRcCalKeptValues& kept) const;
    // A part keeps new values only when all its steps ran: the part of the
    // interrupted step and of every later step gets its kept values back.
    DDrStatus PutBackValues(const TRcCalKeptValues& kept, std::list<Step>::const_iterator unfinished) const;
};
