#include "TRcFEN863Brisa.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <string>

namespace {

constexpr TRcPart::Id Fen863BrisaPartId = 1;

int32_t Fen863BrisaBoardNumber(const HW_Control* control)
{
    return control != nullptr ? control->GetBoardId() : 0;
}

} // namespace

TRcFEN863Brisa::TRcFEN863Brisa(UTlAttrList& attrList, DDrPartList& parts, const TRcCalTimers& timers,
                               const TRcCalDescBrisa& calDesc, const TRcDescBoardA&, HW_Control* control,
                               const DelayRegisterNaming& naming, const char* name, uint32_t base)
    : TRcFEN863(attrList, parts, Fen863BrisaPartId, control, naming, name, base, 1, true, false),
      TRcCal(IdFEN863_BaseBoard_CalTDC),
      m_tdc(timers.Get(TRcCalTimers::TimerTDC), attrList,
            DDrBoardId(static_cast<uint32_t>(Fen863BrisaBoardNumber(control))), calDesc.GetTDC()),
      m_tdcPeriodsMeasured(
          "m_tdcPeriodsMeasured", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          static_cast<int32_t>(static_cast<uint32_t>(Fen863BrisaBoardNumber(control)) << 24), "CALTDCPERIODS")
{
    m_tdcPeriodsMeasured.Init(m_tdc.GetTDCPeriodsMeasured(), 0.0, 1000.0);
    m_attrList->AddAttribute(&m_tdcPeriodsMeasured);
}

TRcFEN863Brisa::~TRcFEN863Brisa()
{
    m_attrList->RemoveAttribute(&m_tdcPeriodsMeasured);
}

DDrStatus TRcFEN863Brisa::Power(HW_ListExec&, const PowerState&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::Reset(HW_ListExec&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcFEN863Brisa::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcFEN863Brisa::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

double TRcFEN863Brisa::GetTDCTimePerBin(double frequency) const
{
    return m_tdc.GetTimePerBin(frequency);
}

int32_t TRcFEN863Brisa::GetTDCWidth(double frequency) const
{
    return m_tdc.GetTDCWidth(frequency);
}

TRcCalStatus TRcFEN863Brisa::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t, double,
                                       DDrCalProgress&)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* channel = measures.GetChanDesc_Index(0);
    if (channel == nullptr) {
        status |= TRcCalStatus::CalFailed;
        return status;
    }
    TRcCalStatus tdc(TRcCalStatus::CalSucceed);
    m_tdc.Calibrate(&measures, logFile, flags, *channel, tdc);
    status |= tdc;
    return status;
}

void TRcFEN863Brisa::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_tdc.Clear();
}

void TRcFEN863Brisa::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    std::string text;
    m_tdc.GetCSVInfo(",,,,,,", text);
    logFile.Append(text.c_str());
}

DDrStatus TRcFEN863Brisa::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_tdc.CalSaveTo(buffer);
}

DDrStatus TRcFEN863Brisa::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_tdc.Clear();
    return m_tdc.CalLoadFrom(buffer);
}
