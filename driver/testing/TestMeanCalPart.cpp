#include "TestMeanCalPart.h"

#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "UTlLogFile.h"

TestMeanCalPart::TestMeanCalPart(const TRcChanDesc& chanDesc)
    : TRcCal(static_cast<Id>(IdChannel00 + chanDesc.GetIntChanNbr())), m_chanDesc(chanDesc)
{}

TRcCalStatus TestMeanCalPart::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                        TRcCalibratorMeasuresA& measures, UTlLogFile&, int32_t stepIndex,
                                        double, DDrCalProgress&)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    measures.AcquireNormal_ForceTrig_WaitEnd(status);
    if (status.IsInterrupted()) {
        return status;
    }
    TRcChanConf conf = measures.GetChanConfCal(m_chanDesc);
    // One converter and one memory controller serve each channel.
    conf.nbrTor = 1;
    double sdev = 0.0;
    status |= measures.ReadTraceAverage(conf, &m_mean, &sdev, TRcCalibratorMeasuresA::AllPositions, "Mean",
                                        flags, stepIndex, nullptr);
    return status;
}

void TestMeanCalPart::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_mean = 0.0;
}

void TestMeanCalPart::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    logFile.Printf("Channel%d,Mean,%f\n", static_cast<int>(m_chanDesc.GetIntChanNbr()), m_mean);
}

DDrStatus TestMeanCalPart::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    buffer.PutDouble(m_mean);
    return DDrStatus();
}

DDrStatus TestMeanCalPart::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return buffer.Get_f64(&m_mean);
}
