#include "TRcCalibratorLikeKX823A.h"

#include "TRcBoard.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqKX823ExtCk.h"
#include "TRcCalSeqKX823Fast.h"
#include "TRcCalSeqKX823Full.h"
#include "TRcCalSeqKX823LUV.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorRun.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"

namespace {

constexpr int32_t calKx823DualInputs = 2;

} // namespace

TRcCalibratorLikeKX823A::TRcCalibratorLikeKX823A(TRcCalibratorMeasuresA& measures,
                                                 const TRcCalPartList& parts, TRcCalTimers&,
                                                 const TRcCalDescKX823A& calDesc, bool ddrPresent,
                                                 TRcBoard* board, UTlAttrList&, const TRcDesc& desc,
                                                 UTlLogFile& logFile, const UTlIniFile&,
                                                 DDrCalProgress& progress)
    : m_desc(desc), m_calDesc(calDesc), m_parts(parts), m_board(board), m_logFile(logFile),
      m_progress(progress), m_measures(measures), m_ddrPresent(ddrPresent)
{
    const TRcChanDesc* channel0 =
        board != nullptr && desc.GetNbrOfDigChannels() > 0 ? board->GetDigChanDesc(0) : nullptr;
    if (channel0 == nullptr)
        return;
    m_nbrInputs = channel0->GetDualInput() ? calKx823DualInputs : 1;
    m_nbrImpedances = channel0->GetFullScales1M().empty() || channel0->GetUse50OhmAs1MOhmValues() ? 1 : 2;
}

DDrStatus TRcCalibratorLikeKX823A::CalibrateFull(const char* serial, const TRcCalFlags& flags,
                                                 double temperature, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqKX823Full sequence(serial, m_nbrInputs, m_nbrImpedances, m_ddrPresent, m_measures, m_desc,
                                    m_calDesc, m_parts);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorLikeKX823A::CalibrateLUV(const char* serial, const TRcCalFlags& flags,
                                                double temperature, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqKX823LUV sequence(serial, TRcCalibratorRun::UserPath(m_measures), m_nbrInputs,
                                   m_nbrImpedances, m_ddrPresent, m_measures, m_desc, m_calDesc, m_parts);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorLikeKX823A::CalibrateFast(const char* serial, const TRcCalFlags& flags,
                                                 double temperature, TRcCalStatus& status, bool externalClock)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, false, [&] {
        return externalClock ? CalibrateFastChanExtCk(serial, flags)
                             : CalibrateFastChanIntCk(serial, flags, temperature);
    });
}

TRcCalStatus TRcCalibratorLikeKX823A::CalibrateFastChanIntCk(const char* serial, const TRcCalFlags& flags,
                                                             double temperature)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    TRcCalSeqKX823Fast sequence(serial, m_ddrPresent, m_measures, m_desc, m_calDesc, m_parts, flags);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    return result;
}

TRcCalStatus TRcCalibratorLikeKX823A::CalibrateFastChanExtCk(const char* serial, const TRcCalFlags& flags)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    m_measures.SetPath(TRcCalibratorRun::UserPath(m_measures));
    if (!m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkInputIfFast)) {
        result |= TRcCalStatus::CalCouldNotCalibrate;
        return result;
    }
    const double temperature = m_board != nullptr ? m_board->GetTemperature(TRcBoard::TempMainBoard) : 0.0;
    TRcCalSeqKX823ExtCk sequence(serial, m_measures, m_parts);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser);
    return result;
}
