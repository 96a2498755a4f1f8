#include "TestCalPart.h"

#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalSeqSetup.h"
#include "UTlLogFile.h"

TestCalPart::TestCalPart(Id calId, std::vector<std::string>& journal) : TRcCal(calId), m_journal(journal) {}

TRcCalStatus TestCalPart::Calibrate(const TRcCalFlags&, const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA&,
                                    UTlLogFile&, int32_t stepIndex, double, DDrCalProgress&)
{
    m_journal.push_back("calibrate " + std::to_string(id) + " step " + std::to_string(stepIndex));
    setups.push_back(setup);
    return verdict;
}

void TestCalPart::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_journal.push_back("clear " + std::to_string(id));
}

void TestCalPart::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    m_journal.push_back("csv " + std::to_string(id));
    if (!csvLine.empty())
        logFile.Append(csvLine.c_str());
}

DDrStatus TestCalPart::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    for (const unsigned char byte : block)
        buffer.PutUChar(byte);
    return saveStatus;
}

DDrStatus TestCalPart::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_journal.push_back("load " + std::to_string(id));
    DDrStatus result;
    loaded.clear();
    for (size_t i = 0; i < block.size(); ++i) {
        unsigned char byte = 0;
        result.KeepWorse(buffer.Get_u8(&byte, TRcCalBinFileBufferIn::Advance));
        if (result.GetSeverity() >= 2)
            break;
        loaded.push_back(byte);
    }
    return result;
}
