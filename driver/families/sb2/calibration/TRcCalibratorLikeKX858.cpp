#include "TRcCalibratorLikeKX858.h"

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcCalDescKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqGLTDDR2.h"
#include "TRcCalSeqKX858ExtCk.h"
#include "TRcCalSeqKX858Fast.h"
#include "TRcCalSeqKX858Full.h"
#include "TRcCalSeqKX858LUV.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorRun.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"

#include <atomic>

namespace {

constexpr int32_t calKx858Inputs = 1;
// The FRT1066, FRT9566 and QNT9066 modules calibrate only their memories.
constexpr uint32_t calKx858MemoryOnlyModels[] = {78, 79, 81};

std::atomic<TRcCalibratorLikeKX858::GEnCalSeqFactory>& CalKx858GEnFactory()
{
    static std::atomic<TRcCalibratorLikeKX858::GEnCalSeqFactory> factory{nullptr};
    return factory;
}

} // namespace

TRcCalibratorLikeKX858::TRcCalibratorLikeKX858(TRcCalibratorMeasuresA& measures, const TRcCalPartList& parts,
                                               TRcCalTimers&, const TRcCalDescKX858& calDesc,
                                               int32_t nbrMemories, bool generator, TRcBoard* board,
                                               UTlAttrList&, const TRcDesc& desc, UTlLogFile& logFile,
                                               const UTlIniFile&, DDrCalProgress& progress)
    : m_desc(desc), m_calDesc(calDesc), m_parts(parts), m_board(board), m_logFile(logFile),
      m_progress(progress), m_measures(measures), m_nbrMemories(nbrMemories), m_generator(generator)
{
    const TRcChanDesc* channel0 =
        board != nullptr && desc.GetNbrOfDigChannels() > 0 ? board->GetDigChanDesc(0) : nullptr;
    if (channel0 != nullptr)
        m_nbrImpedances = channel0->GetFullScales1M().empty() ? 1 : 2;
}

TRcCalibratorLikeKX858::~TRcCalibratorLikeKX858() = default;

TRcCalibratorLikeKX858::GEnCalSeqFactory TRcCalibratorLikeKX858::SetGEnCalSeqFactory(GEnCalSeqFactory factory)
{
    return CalKx858GEnFactory().exchange(factory);
}

DDrStatus TRcCalibratorLikeKX858::CalibrateFull(const char* serial, const TRcCalFlags& flags,
                                                double temperature, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqKX858Full sequence(serial, calKx858Inputs, m_nbrImpedances, m_nbrMemories, m_generator,
                                    m_measures, m_desc, m_desc, m_calDesc, m_parts);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorLikeKX858::CalibrateLUV(const char* serial, const TRcCalFlags& flags,
                                               double temperature, TRcCalStatus& status)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, true, [&] {
        TRcCalSeqKX858LUV sequence(serial, TRcCalibratorRun::UserPath(m_measures), calKx858Inputs,
                                   m_nbrImpedances, m_nbrMemories, m_generator, m_measures, m_desc, m_desc,
                                   m_calDesc, m_parts);
        return sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    });
}

DDrStatus TRcCalibratorLikeKX858::CalibrateFast(const char* serial, const TRcCalFlags& flags,
                                                double temperature, TRcCalStatus& status, bool externalClock)
{
    return TRcCalibratorRun::Guarded(m_progress, m_measures, status, false, [&] {
        return externalClock ? CalibrateFastChanExtCk(serial, flags)
                             : CalibrateFastChanIntCk(serial, flags, temperature);
    });
}

TRcCalStatus TRcCalibratorLikeKX858::CalibrateFastChanIntCk(const char* serial, const TRcCalFlags& flags,
                                                            double temperature)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    TRcCalSeqKX858Fast sequence(serial, m_nbrMemories, m_generator, m_measures, m_desc, m_desc, m_calDesc,
                                m_parts, flags);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    return result;
}

TRcCalStatus TRcCalibratorLikeKX858::CalibrateFastChanExtCk(const char* serial, const TRcCalFlags& flags)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalibratorRun::ShowUnlessAuto(flags, m_progress);
    m_measures.SetPath(TRcCalibratorRun::UserPath(m_measures));
    if (!m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser)) {
        result |= TRcCalStatus::CalCouldNotCalibrate;
        return result;
    }
    const double temperature = m_board != nullptr ? m_board->GetTemperature(TRcBoard::TempMainBoard) : 0.0;
    TRcCalSeqKX858ExtCk sequence(serial, m_nbrMemories, m_generator, m_measures, m_desc, m_desc, m_calDesc,
                                 m_parts, flags);
    result |= sequence.Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    m_measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser);
    return result;
}

DDrStatus TRcCalibratorLikeKX858::CalibrateGEnOnly(const char* serial, const TRcCalFlags& flags,
                                                   double temperature, TRcCalStatus& status)
{
    const uint32_t model = m_desc.GetModelId();
    std::unique_ptr<TRcCalSeqKX858> sequence;
    for (const uint32_t memoryOnly : calKx858MemoryOnlyModels) {
        if (model == memoryOnly)
            sequence = std::make_unique<TRcCalSeqGLTDDR2>(serial, m_parts);
    }
    if (sequence == nullptr) {
        const GEnCalSeqFactory factory = CalKx858GEnFactory().load();
        if (factory == nullptr)
            return MORVANE_ERROR_NOT_SUPPORTED;
        sequence = factory(serial, m_parts);
    }
    status |= sequence->Execute(flags, m_measures, m_logFile, m_calDesc, temperature, m_progress);
    return TRcCalibratorRun::Answer(status);
}
