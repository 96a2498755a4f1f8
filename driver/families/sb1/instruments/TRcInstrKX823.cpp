#include "TRcInstrKX823.h"

#include <cstdint>

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfKX396.h"
#include "TRcBoardConfKX826.h"
#include "TRcBoardKX823.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"

namespace {

// The KX396's timebase; every other KX823 timebase takes the KX826's
// configuration.
constexpr int32_t TimebaseKX396 = 4;

} // namespace

TRcInstrKX823::TRcInstrKX823(const DDrInstrId& identifier)
    : TRcInstrZkbus1(identifier), m_calAttributes(*this)
{}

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
        m_calAttributes.Add();
    }
    return status;
}

DDrStatus TRcInstrKX823::Clean_Child()
{
    m_calAttributes.Remove();
    return TRcInstrZkbus1::Clean_Child();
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
