#include "TestTdcCalPart.h"

#include "DDrBoardId.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "UTlLogFile.h"

#include <string>

TestTdcCalPart::TestTdcCalPart(UTlAttrList& attrList, TRcCalTimers& timers, const DDrBoardId& board,
                               const TRcDescBoardA& boardDesc, const TRcCalibratorTDC::CalConstants& set,
                               const TRcCalibratorTDCResynch::CalConstants& resyncSet)
    : TRcCal(IdFEN863_BaseBoard_CalTDC), m_tdc(timers.Get(TRcCalTimers::TimerTDC), attrList, board, set),
      m_resyncMap(attrList, IdFEN863_BaseBoard_CalResync, *timers.Get(TRcCalTimers::TimerTDCResynch),
                  resyncSet, boardDesc, m_tdc, true)
{}

TRcCalStatus TestTdcCalPart::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t, double,
                                       DDrCalProgress&)
{
    const TRcChanDesc* channel = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (channel == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalCannotReadChannel);
    }
    const TRcChanConf conf = measures.GetChanConfCal(*channel);
    const bool invert = m_resyncMap.GetInvert(TRcCalResyncIndex(conf.path, conf.delayCase), conf.sampleRate);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    m_tdc.Calibrate(&measures, logFile, flags, *channel, invert, status);
    return status;
}

void TestTdcCalPart::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_tdc.Clear();
}

void TestTdcCalPart::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    std::string lines;
    m_tdc.GetCSVInfo(",,,,,,", lines);
    logFile.Append(lines.c_str());
}

DDrStatus TestTdcCalPart::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_tdc.CalSaveTo(buffer);
}

DDrStatus TestTdcCalPart::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_tdc.Clear();
    return m_tdc.CalLoadFrom(buffer);
}
