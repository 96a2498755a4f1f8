#include "TRcInstrKX823.h"

#include <algorithm>
#include <cstdint>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfKX396.h"
#include "TRcBoardConfKX826.h"
#include "TRcBoardKX823.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"
#include "UTlAttrList.h"

namespace {

// The KX396's timebase; every other KX823 timebase takes the KX826's
// configuration.
constexpr int32_t TimebaseKX396 = 4;

} // namespace

TRcInstrKX823::TRcInstrKX823(const DDrInstrId& identifier) : TRcInstrZkbus1(identifier) {}

TRcInstrKX823::~TRcInstrKX823() = default;

DDrInstr* TRcInstrKX823::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrKX823(identifier);
}

std::unique_ptr<TRcBoardConfA> TRcInstrKX823::new_TRcBoardConf(const TRcDesc& desc)
{
    const auto* master = dynamic_cast<const TRcBoardKX823*>(GetMasterP());
    const TRcCalResyncMap* resync = master != nullptr ? master->GetCalResync() : nullptr;
    const TRcCalibratorTDC* calTdc = master != nullptr ? master->GetCalTDC() : nullptr;
    if (resync == nullptr || calTdc == nullptr) {
        return nullptr;
    }
    if (desc.GetTimebaseType() == TimebaseKX396) {
        return std::make_unique<TRcBoardConfKX396>(desc, *resync, *calTdc, GetAttrList());
    }
    return std::make_unique<TRcBoardConfKX826>(desc, *resync, *calTdc, GetAttrList());
}

DDrStatus TRcInstrKX823::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                      const DDrBoard::Visibility& visibility, bool skipChecks)
{
    const DDrStatus status = TRcInstrZkbus1::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() <= 2) {
        AddCalAttributes();
    }
    return status;
}

DDrStatus TRcInstrKX823::Clean_Child()
{
    RemoveCalAttributes();
    return TRcInstrZkbus1::Clean_Child();
}

void TRcInstrKX823::AddCalAttributes()
{
    for (int32_t channel = 1; channel <= MaxUserChannels; ++channel) {
        if (GetChanDesc(channel) == nullptr) {
            continue;
        }
        const auto index = static_cast<size_t>(channel - 1);
        m_calTimeStamps[index] = std::make_unique<LongAttr>(
            this, &TRcInstrKX823::GetLastCalTimeStamp, nullptr, channel, "m_lastCalTimestampFunc",
            MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic, channel, "calTimestamp");
        m_calTimeStampStrings[index] = std::make_unique<StringAttr>(
            this, &TRcInstrKX823::GetLastCalTimeStampString, nullptr, channel, "m_lastCalTimestampStringFunc",
            MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic, channel,
            "calTimestampString");
        m_calTemperatures[index] = std::make_unique<DoubleAttr>(
            this, &TRcInstrKX823::GetLastCalTemperature, nullptr, channel, "m_lastCalTemperatureFunc",
            MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic, channel, "calTemperature");
        GetAttrList().AddAttribute(m_calTimeStamps[index].get());
        GetAttrList().AddAttribute(m_calTimeStampStrings[index].get());
        GetAttrList().AddAttribute(m_calTemperatures[index].get());
    }
}

void TRcInstrKX823::RemoveCalAttributes()
{
    for (size_t index = 0; index < m_calTimeStamps.size(); ++index) {
        for (UTlAttrA* attribute : {static_cast<UTlAttrA*>(m_calTimeStamps[index].get()),
                                    static_cast<UTlAttrA*>(m_calTimeStampStrings[index].get()),
                                    static_cast<UTlAttrA*>(m_calTemperatures[index].get())}) {
            if (attribute != nullptr) {
                GetAttrList().RemoveAttribute(attribute);
            }
        }
        m_calTimeStamps[index].reset();
        m_calTimeStampStrings[index].reset();
        m_calTemperatures[index].reset();
    }
}

int32_t TRcInstrKX823::GetLastCalTimeStamp(int32_t channel) const
{
    const TRcChanDesc* chanDesc = GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr) {
        return 0;
    }
    const int64_t stamp = chanDesc->GetBoardP()->GetLastCalTimeStamp(GetChanConfUser(*chanDesc));
    return static_cast<int32_t>(std::clamp<int64_t>(stamp, INT32_MIN, INT32_MAX));
}

const char* TRcInstrKX823::GetLastCalTimeStampString(int32_t channel) const
{
    const TRcChanDesc* chanDesc = GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr || channel < 1 || channel > MaxUserChannels) {
        return "";
    }
    std::string& text = m_calTimeStampTexts[static_cast<size_t>(channel - 1)];
    text = chanDesc->GetBoardP()->GetLastCalTimeStampString(GetChanConfUser(*chanDesc));
    return text.c_str();
}

double TRcInstrKX823::GetLastCalTemperature(int32_t channel) const
{
    const TRcChanDesc* chanDesc = GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr) {
        return 0.0;
    }
    return chanDesc->GetBoardP()->GetLastCalTemperature(GetChanConfUser(*chanDesc));
}

DDrStatus TRcInstrKX823::AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                                          bool internalStart)
{
    const bool counting =
        GetUserSetup().GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqFreqCounter;
    if ((mode == 0 || mode == 2) && counting) {
        return StartFCounter();
    }
    return TRcInstrZkbus1::AcquisitionStart(mode, flags, parameters, reserved, internalStart);
}

// No channel unless every part is there.
TRcInstrKX823::CounterParts TRcInstrKX823::FindCounterParts() const
{
    CounterParts parts{GetFCounterSetupP(), GetUserSetup().GetFCounterSetup(),
                       dynamic_cast<TRcBoardKX823*>(GetMasterP()), nullptr};
    if (parts.setup != nullptr && parts.counter != nullptr && parts.master != nullptr) {
        parts.channel = GetDigChanDesc(parts.counter->GetSignalChannel());
    }
    return parts;
}

// A master without a counter has no counter setup to prepare: the start is
// refused before anything starts or changes.
DDrStatus TRcInstrKX823::StartFCounter()
{
    const CounterParts parts = FindCounterParts();
    if (parts.channel == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (parts.setup->IsOlderThan(GetUserSetup())) {
        parts.setup->Copy(GetUserSetup());
    }
    DDrStatus status = parts.master->PrepareFrqCntrMeas(*parts.setup, *parts.counter, *parts.channel);
    status.KeepWorse(AcqStart_FromAPI(SetupFCounter, TRcInstrAcq::StartNormal));
    parts.setup->SetHasBeenLoaded();
    GetUserSetup().SetHasBeenLoaded();
    return DDrStatus(status.GetCode());
}

DDrStatus TRcInstrKX823::ReadFCounter(double* result)
{
    if (!IsSingleInstrument()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const CounterParts parts = FindCounterParts();
    if (parts.channel == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return parts.master->ReadFCounter(GetStateMachine(), GetUserSetup(), *parts.setup, *parts.channel,
                                      result);
}

bool TRcInstrKX823::IsInstrKX823(const DDrInstr& instrument)
{
    return dynamic_cast<const TRcInstrKX823*>(&instrument) != nullptr;
}

bool TRcInstrKX823::HasCounter(const DDrInstr& instrument)
{
    const auto* kx823 = dynamic_cast<const TRcInstrKX823*>(&instrument);
    return kx823 != nullptr && kx823->HasFCounterSetup();
}

DDrStatus TRcInstrKX823::ReadCounter(DDrInstr& instrument, double* result)
{
    auto* kx823 = dynamic_cast<TRcInstrKX823*>(&instrument);
    return kx823 != nullptr ? kx823->ReadFCounter(result) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}
