#pragma once

#include "TRcCal.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalStatus.h"

#include <string>
#include <vector>

// A calibratable part whose answers a test sets: it writes and expects a
// fixed block, returns a set verdict from Calibrate, appends a set line to
// the correction table, and records every call in a journal that several
// parts may share ("clear 3", "calibrate 3 step 0", "csv 3" ...).
class TestCalPart : public TRcCal
{
public:
    TestCalPart(Id calId, std::vector<std::string>& journal);

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // Reads as many bytes as the block holds into loaded.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    std::vector<unsigned char> block;
    std::vector<unsigned char> loaded;
    TRcCalStatus verdict{TRcCalStatus::CalSucceed};
    DDrStatus saveStatus;
    std::string csvLine;
    // The settings each Calibrate was given, in call order.
    std::vector<TRcCalSeqSetup> setups;

private:
    std::vector<std::string>& m_journal;
};
