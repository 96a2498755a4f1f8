#include "TRcCalIntTrigMap.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalDescA.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalTrigMapFile.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanDesc.h"
#include "UTlLogFile.h"

#include <utility>

TRcCalIntTrigMap::TRcCalIntTrigMap(TRcCalPartList& partList, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                   const TRcCal::Id& id)
    : TRcCal(id), m_partList(partList), m_timers(timers), m_calDesc(calDesc)
{
    m_partList.Add(this);
}

// The list must not keep a part that is gone; an entry of this identity
// that another part holds stays.
TRcCalIntTrigMap::~TRcCalIntTrigMap()
{
    if (m_partList.Get(id) == this) {
        m_partList.Remove(this);
    }
}

TRcCalIntTrigIndex TRcCalIntTrigMap::StepIndex(const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                                               int32_t comparator, int32_t coupling)
{
    return TRcCalIntTrigIndex(
        setup.Get_s32(TRcCalSeqSetupItem::AttrInput), setup.Get_s32(TRcCalSeqSetupItem::AttrImpIndex),
        setup.Get_s32(TRcCalSeqSetupItem::AttrFullScale), setup.Get_s32(TRcCalSeqSetupItem::AttrPath),
        chanDesc.GetIntChanNbr(), comparator, coupling);
}

TRcCalStatus TRcCalIntTrigMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                         TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t,
                                         double, DDrCalProgress&)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalSkipped);
    }
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    for (int32_t comparator = 0; comparator < 2; ++comparator) {
        for (int32_t coupling = 0; coupling < 2 && !result.IsInterrupted(); ++coupling) {
            const TRcCalIntTrigIndex index = StepIndex(setup, *chanDesc, comparator, coupling);
            TRcCalibratorTrigger* calibrator = GetIntTrig(index);
            if (m_calDesc.GetHasOldTriggers()) {
                calibrator->CalibrateTrigger(*chanDesc, index.GetFsClass(), &measures, logFile, flags,
                                             result);
            } else {
                calibrator->CalibrateTriggerJIB368(*chanDesc, comparator, index.GetCouplClass(),
                                                   index.GetFsClass(), &measures, logFile, flags, result);
            }
        }
    }
    return result;
}

void TRcCalIntTrigMap::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags&,
                                const TRcCalSeqSetup& setup)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr) {
        return;
    }
    for (int32_t comparator = 0; comparator < 2; ++comparator) {
        for (int32_t coupling = 0; coupling < 2; ++coupling) {
            if (TRcCalibratorTrigger* calibrator = Get(StepIndex(setup, *chanDesc, comparator, coupling))) {
                calibrator->Clear();
            }
        }
    }
}

void TRcCalIntTrigMap::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    for (const auto& [index, calibrator] : m_entries) {
        std::string prefix;
        index.BuildCsvInfo(setup, prefix);
        std::string lines;
        calibrator->GetCSVInfo(prefix, index.GetIntChan(), index.GetComparator(), lines);
        if (!lines.empty()) {
            logFile.Append(lines.c_str());
        }
    }
}

DDrStatus TRcCalIntTrigMap::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return TRcCalTrigMapFile::Save(buffer, static_cast<unsigned char>(id), m_entries);
}

DDrStatus TRcCalIntTrigMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    // Kept values hold every entry the map had.
    if (buffer.IsKeptValues()) {
        m_entries.clear();
    }
    return TRcCalTrigMapFile::Load<TRcCalIntTrigIndex>(
        buffer, static_cast<unsigned char>(id),
        [this](const TRcCalIntTrigIndex& index) { return GetIntTrig(index); });
}

TRcCalibratorTrigger* TRcCalIntTrigMap::Get(const TRcCalIntTrigIndex& index) const
{
    const auto entry = m_entries.find(index);
    return entry != m_entries.end() ? entry->second.get() : nullptr;
}

TRcCalibratorTrigger* TRcCalIntTrigMap::GetIntTrig(const TRcCalIntTrigIndex& index)
{
    // Made before it is listed: an entry left empty by a making that ran
    // out of memory would be read by the save, the clearing and the listing.
    auto entry = m_entries.find(index);
    if (entry == m_entries.end()) {
        auto made = std::make_unique<TRcCalibratorTrigger>(m_timers.Get(TRcCalTimers::TimerTrigger),
                                                           m_calDesc.GetInternalTrigger());
        entry = m_entries.emplace(index, std::move(made)).first;
    }
    return entry->second.get();
}
