#include "TRcCalibratorBrisa.h"

#include "TRcBoard.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqBrisaExtCk.h"
#include "TRcCalSeqBrisaFast.h"
#include "TRcCalSeqBrisaFull.h"
#include "TRcCalSeqBrisaLUV.h"
#include "TRcCalSeqBrisaMini.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorRun.h"
#include "TRcChanDesc.h"
#include "TRcDescBrisa.h"

namespace {

constexpr int32_t BrisaCalMiniType = 8;
constexpr double BrisaCalMiniTemperature = -1000.0;

int32_t BrisaCalImpedances(TRcBoard* board, const TRcDescBrisa& desc)
{
    if (desc.GetNbrOfDigChannels() <= 0) {
        return 0;
    }
    const TRcChanDesc* first = board != nullptr ? board->GetDigChanDesc(0) : nullptr;
    if (first != nullptr) {
        return first->GetFullScales1M().empty() ? 1 : 2;
    }
    TRcDescChanA::FullScaleMap fullScales;
    desc.GetFullScales1M(fullScales);
    return fullScales.empty() ? 1 : 2;
}

} // namespace

TRcCalibratorBrisa::TRcCalibratorBrisa(TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts,
                                       TRcCalTimers&, const TRcCalDescBrisa& calDesc, TRcBoard* board,
                                       UTlAttrList&, const TRcDescBrisa& desc, UTlLogFile& logFile,
                                       const UTlIniFile&, DDrCalProgress& progress)
    : m_desc(desc), m_calDesc(calDesc), m_parts(parts), m_nbrImpedances(BrisaCalImpedances(board, desc)),
      m_logFile(logFile), m_progress(progress), m_measures(measures), m_board(board)
{}

TRcCalibratorBrisa::~TRcCalibratorBrisa() = default;

DDrStatus TRcCalibratorBrisa::CalibrateMini(const char* name)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* channel = m_measures.GetChanDesc_Index(0);
    const TRcCalFlags flags(BrisaCalMiniType, channel != nullptr ? channel->GetUserChanNbr() : 0, 0, channel);
    TRcCalSeqBrisaMini sequence(name, m_parts, m_measures, m_desc, m_calDesc);
    status |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, BrisaCalMiniTemperature, m_progress);
    return status.GetDDrStatus();
}

DDrStatus TRcCalibratorBrisa::CalibrateFull(const char* name, const TRcCalFlags& flags, double temperature,
                                            const CalibrateWhichDDR& which, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqBrisaFull sequence(name, m_parts, m_nbrImpedances, which, m_measures, m_desc, m_desc,
                                    m_calDesc);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorBrisa::CalibrateLUV(const char* name, const TRcCalFlags& flags, double temperature,
                                           const CalibrateWhichDDR& which, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqBrisaLUV sequence(name, m_parts, TRcCalibratorRun::UserPath(m_measures), m_nbrImpedances,
                                   which, m_measures, m_desc, m_desc, m_calDesc);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorBrisa::CalibrateFast(const char* name, const TRcCalFlags& flags, double temperature,
                                            const CalibrateWhichDDR& which, TRcCalStatus& status,
                                            bool externalClock)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, false, [&] {
        return externalClock ? CalibrateFastChanExtCk(name, flags, which)
                             : CalibrateFastChanIntCk(name, flags, temperature, which);
    });
}

TRcCalStatus TRcCalibratorBrisa::CalibrateFastChanIntCk(const char* name, const TRcCalFlags& flags,
                                                        double temperature, const CalibrateWhichDDR& which)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    TRcCalSeqBrisaFast sequence(name, m_parts, which, m_measures, m_desc, m_desc, m_calDesc, flags);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    return result;
}

TRcCalStatus TRcCalibratorBrisa::CalibrateFastChanExtCk(const char* name, const TRcCalFlags& flags,
                                                        const CalibrateWhichDDR& which)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    m_measures.SetPath(TRcCalibratorRun::UserPath(m_measures));
    if (!m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser)) {
        result |= TRcCalStatus::CalCouldNotCalibrate;
        return result;
    }
    const double temperature = m_board != nullptr ? m_board->GetTemperature(TRcBoard::TempMainBoard) : 0.0;
    TRcCalSeqBrisaExtCk sequence(name, m_parts, which, m_measures, m_desc, m_desc, m_calDesc, flags);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser);
    return result;
}
