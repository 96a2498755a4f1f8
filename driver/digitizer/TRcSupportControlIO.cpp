#include "TRcSupportControlIO.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcDescSupportA.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

using IOConsistency = UTlAttrA::Consistency;

constexpr double IOTrigOutLimit = 2.5;
constexpr double IOTrigOutNarrowLimit = 2.3;
constexpr int32_t IOMaxPxiTrig = 0x7FFFFFFF;
constexpr double IOMillivolts = 1000.0;

const char* const IOSignalNames[TRcSupportControlIO::NbrSignals] = {"Disabled",
                                                                    "In-Unused1",
                                                                    "In-Unused2",
                                                                    "In-Unused3",
                                                                    "In-Unused4",
                                                                    "In-Unused5",
                                                                    "In-GateForTriggerAND",
                                                                    "In-Unused7",
                                                                    "In-Unused8",
                                                                    "In-Unused9",
                                                                    "In-Unused10",
                                                                    "In-Unused11",
                                                                    "In-Unused12",
                                                                    "In-Unused13",
                                                                    "In-Unused14",
                                                                    "In-Unused15",
                                                                    "Out-Unused16",
                                                                    "Out-Unused17",
                                                                    "Out-Unused18",
                                                                    "Out-10MHzReferenceClock",
                                                                    "Out-SkippingToNextSeg",
                                                                    "Out-AcquisitionActive",
                                                                    "Out-TriggerArmed",
                                                                    "Out-Unused23",
                                                                    "Out-Unused24",
                                                                    "Out-Unused25",
                                                                    "Out-Unused26",
                                                                    "Out-Unused27",
                                                                    "Out-Unused28",
                                                                    "Out-Unused29",
                                                                    "Out-Unused30",
                                                                    "Out-Unused31"};
const char* const IOOffOnNames[2] = {"Off", "On"};
const char* const IOStarNames[3] = {"Off", "TrigIn", "TrigOut"};

std::unique_ptr<UTlAttrCoherentEnum> IOChoice(const char* name, int32_t number, const char* client)
{
    return std::make_unique<UTlAttrCoherentEnum>(name, MvAttrAccessReadWrite, MvAttrCategoryControlIO,
                                                 MvAttrVisibilityPublic, number, client);
}

std::unique_ptr<UTlAttrCoherentDouble> IOReal(const char* name, int32_t number, const char* client)
{
    return std::make_unique<UTlAttrCoherentDouble>(name, MvAttrAccessReadWrite, MvAttrCategoryControlIO,
                                                   MvAttrVisibilityPublic, number, client);
}

} // namespace

TRcSupportControlIO::TRcSupportControlIO(UTlAttrList& attrList, int32_t index,
                                         const TRcDescSupportA& supportDesc, int32_t kind,
                                         const Visibility& visibility, bool registerAttributes)
    : m_attrList(attrList), m_connectorKind(kind >= 0 && kind < NbrKinds ? kind : 0)
{
    m_signalAvailable.fill(true);
    Build(index, supportDesc);
    if (registerAttributes && visibility.GetLevel() == Visibility::Publish) {
        try {
            Register();
        } catch (...) {
            // No destructor runs for a connector whose construction threw.
            Unregister();
            throw;
        }
    }
}

TRcSupportControlIO::~TRcSupportControlIO()
{
    Unregister();
}

void TRcSupportControlIO::Unregister()
{
    ForEach([this](UTlAttrA& attribute, UTlAttrCoherentA&) { m_attrList.RemoveAttribute(&attribute); });
}

void TRcSupportControlIO::Build(int32_t index, const TRcDescSupportA& supportDesc)
{
    switch (m_connectorKind) {
    case KindFrontPanel:
        m_signalChoice = IOChoice("m_signalLong", index, "Signal");
        m_signalChoice->Init(0, NbrSignals, false, IOSignalNames, m_signalAvailable.data(), nullptr);
        if (supportDesc.GetHasTrigVeto()) {
            m_qual2 = IOReal("m_qual2", index, "trigVeto");
            m_qual2->Init(0.0, 0.0, 1.0);
        }
        break;
    case KindTrigOut:
    case KindTrigOutNarrow: {
        const double limit = m_connectorKind == KindTrigOut ? IOTrigOutLimit : IOTrigOutNarrowLimit;
        m_signal = IOReal("m_signal", 0, "ctrlIOTrOutLevel");
        m_signal->Init(0.0, -limit, limit);
        m_qual1 = IOChoice("m_qual1", 0, "ctrlIOTrOutResync");
        m_qual1->Init(0, 2, false, IOOffOnNames, m_signalAvailable.data(), nullptr);
        break;
    }
    case KindPxiTrig:
        m_signalNumber = std::make_unique<UTlAttrCoherentLong>("m_signalLong", MvAttrAccessReadWrite,
                                                               MvAttrCategoryControlIO,
                                                               MvAttrVisibilityPublic, 0, "ctrlIOPxiTrig");
        m_signalNumber->Init(0, 0, IOMaxPxiTrig, 1);
        break;
    case KindPxiRef10MHz:
        m_signalChoice = IOChoice("m_signalLong", 0, "ctrlIOPxiRef10MHz");
        m_signalChoice->Init(0, 2, false, IOOffOnNames, m_signalAvailable.data(), nullptr);
        break;
    case KindPxiStar:
        m_signalChoice = IOChoice("m_signalLong", 0, "ctrlIOPxiStar");
        m_signalChoice->Init(0, 3, false, IOStarNames, m_signalAvailable.data(), nullptr);
        break;
    default:
        break;
    }
}

template <typename Action> void TRcSupportControlIO::ForEach(Action action) const
{
    if (m_signalChoice) {
        action(*m_signalChoice, *m_signalChoice);
    }
    if (m_signalNumber) {
        action(*m_signalNumber, *m_signalNumber);
    }
    if (m_signal) {
        action(*m_signal, *m_signal);
    }
    if (m_qual1) {
        action(*m_qual1, *m_qual1);
    }
    if (m_qual2) {
        action(*m_qual2, *m_qual2);
    }
}

void TRcSupportControlIO::Register()
{
    ForEach([this](UTlAttrA& attribute, UTlAttrCoherentA&) { m_attrList.AddAttribute(&attribute); });
}

void TRcSupportControlIO::BackAnnotate()
{
    ForEach([](UTlAttrA&, UTlAttrCoherentA& coherent) { coherent.BackAnnotate(); });
}

void TRcSupportControlIO::SaveSetup()
{
    ForEach([](UTlAttrA&, UTlAttrCoherentA& coherent) { coherent.SaveParam(); });
}

DDrStatus TRcSupportControlIO::Update()
{
    ForEach([](UTlAttrA&, UTlAttrCoherentA& coherent) { coherent.Update(); });
    return DDrStatus();
}

TRcSupportControlIO& TRcSupportControlIO::Copy(const TRcSupportControlIO& other)
{
    const auto copy = [](auto& mine, const auto& theirs) {
        if (mine && theirs) {
            mine->CopyCoherent(*theirs);
        }
    };
    copy(m_signalChoice, other.m_signalChoice);
    copy(m_signalNumber, other.m_signalNumber);
    copy(m_signal, other.m_signal);
    copy(m_qual1, other.m_qual1);
    copy(m_qual2, other.m_qual2);
    // Every value stays offered: the copies read this connector's flags.
    if (m_signalChoice) {
        m_signalChoice->SetAvailable(m_signalAvailable.data());
    }
    if (m_qual1) {
        m_qual1->SetAvailable(m_signalAvailable.data());
    }
    return *this;
}

int32_t TRcSupportControlIO::GetSignal() const
{
    if (m_connectorKind == KindTrigOut || m_connectorKind == KindTrigOutNarrow) {
        return m_signal ? UTlFunc::RoundClip_f64Tos32(m_signal->Get() * IOMillivolts) : 0;
    }
    if (m_signalChoice) {
        return m_signalChoice->Get();
    }
    return m_signalNumber ? m_signalNumber->Get() : 0;
}

DDrStatus TRcSupportControlIO::SetSignal(int32_t value)
{
    if (m_signalChoice) {
        return m_signalChoice->Set(value, IOConsistency::SetOnly);
    }
    if (m_signalNumber) {
        return m_signalNumber->Set(value, IOConsistency::SetOnly);
    }
    if (m_signal) {
        // In volts as to nearest: a caller's rounding mode would make the
        // level read back one unit of the last place off.
        return m_signal->Set(UTlFunc::QuotientToNearest(value, IOMillivolts), IOConsistency::SetOnly);
    }
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcSupportControlIO::SetQual1(int32_t value)
{
    return m_qual1 ? m_qual1->Set(value, IOConsistency::SetOnly) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcSupportControlIO::SetQual2(double value)
{
    return m_qual2 ? m_qual2->Set(value, IOConsistency::SetOnly) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}
