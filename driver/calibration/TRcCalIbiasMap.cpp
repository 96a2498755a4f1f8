#include "TRcCalIbiasMap.h"

#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcDescBoardA.h"
#include "UTlLogFile.h"

#include <cmath>
#include <string>

namespace {

constexpr int32_t ibiasMapFastType = 4;

bool IbiasMapGoesOn(const DDrStatus& status)
{
    return status.GetSeverity() < 2;
}

} // namespace

TRcCalIbiasMap::TRcCalIbiasMap(DDrPartList&, const TRcCal::Id& id, TRcCalTimers& timers,
                               const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc)
    : TRcCal(id), m_timers(timers), m_calDesc(calDesc), m_boardDesc(boardDesc)
{}

TRcCalIbiasMap::~TRcCalIbiasMap() = default;

std::unique_ptr<TRcCalibratorIBias> TRcCalIbiasMap::new_TRcCalibratorIBias() const
{
    const auto codes = static_cast<int32_t>(std::lround(std::pow(2.0, m_boardDesc.GetNbrOfDataBits())));
    return std::make_unique<TRcCalibratorIBias>(m_timers.Get(TRcCalTimers::TimerIBias), m_calDesc.GetIbias(),
                                                codes);
}

TRcCalibratorIBias* TRcCalIbiasMap::Get(const TRcCalAdcIndex& index) const
{
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.get() : nullptr;
}

TRcCalibratorIBias* TRcCalIbiasMap::GetCalVal(const TRcCalAdcIndex& index)
{
    std::unique_ptr<TRcCalibratorIBias>& entry = m_entries[index];
    if (!entry)
        entry = new_TRcCalibratorIBias();
    return entry.get();
}

TRcCalibratorIBias* TRcCalIbiasMap::StepCalibrator(TRcCalibratorMeasuresA& measures,
                                                   const TRcCalSeqSetup& setup, TRcChanConf& conf)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr)
        return nullptr;
    conf = measures.GetChanConfCal(*chanDesc);
    return GetCalVal(TRcCalAdcIndex(setup, conf.delayCase));
}

TRcCalStatus TRcCalIbiasMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                       int32_t stepIndex, double temperature, DDrCalProgress&)
{
    TRcChanConf conf;
    TRcCalibratorIBias* calibrator = StepCalibrator(measures, setup, conf);
    if (calibrator == nullptr)
        return TRcCalStatus(TRcCalStatus::CalNotSupported);
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    return calibrator->Calibrate(measures, conf, logFile, flags, temperature, stepIndex, result);
}

void TRcCalIbiasMap::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                              const TRcCalSeqSetup& setup)
{
    TRcChanConf conf;
    TRcCalibratorIBias* calibrator = StepCalibrator(measures, setup, conf);
    if (calibrator == nullptr)
        return;
    if (flags.GetType() == ibiasMapFastType)
        calibrator->ClearFast(conf);
    else
        calibrator->Clear();
}

void TRcCalIbiasMap::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    for (const auto& [index, calibrator] : m_entries) {
        std::string columns;
        std::string lines;
        calibrator->GetCSVInfo(index.BuildCsvInfo(setup, columns), lines);
        logFile.Append(lines.c_str());
    }
}

DDrStatus TRcCalIbiasMap::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    for (const auto& [index, calibrator] : m_entries) {
        buffer.PutChar(static_cast<signed char>(id));
        result.KeepWorse(index.CalSaveTo(buffer));
        result.KeepWorse(calibrator->CalSaveTo(buffer));
        buffer.PutChar(static_cast<signed char>(id));
    }
    return result;
}

DDrStatus TRcCalIbiasMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    while (IbiasMapGoesOn(result) && IsMyId(buffer)) {
        signed char tag = 0;
        result.KeepWorse(buffer.Get_s8(&tag));
        TRcCalAdcIndex index;
        result.KeepWorse(index.CalLoadFrom(buffer, m_boardDesc.GetNbrPath()));
        if (!IbiasMapGoesOn(result))
            break;
        TRcCalibratorIBias* calibrator = GetCalVal(index);
        calibrator->Clear();
        result.KeepWorse(calibrator->CalLoadFrom(buffer));
        result.KeepWorse(buffer.Get_s8(&tag));
    }
    return result;
}
