#include "TRcSupportSetup.h"

#include "DDrStatus.h"
#include "TRcDescBoardA.h"
#include "TRcDescSupportA.h"
#include "UTlAttrList.h"

namespace {

// The kind of each connector; kind 2, the trigger output, depends on the
// timebase.
constexpr std::array<int32_t, TRcSupportSetup::NbrControlIOs> SupportConnectorKinds = {
    0, 1, 1, 1, 0, 0, 0, 0, 0, 2, 5, 6, 7, 0, 0, 0, 0, 0, 1};
constexpr int32_t SupportKindTrigOutByTimebase = 2;
constexpr TRcDescBoardA::Tbase SupportNarrowTrigOutTimebase = 6;
// The FPGA link kind of the DDR2 links.
constexpr MvFPGALinks SupportDDR2Links = 3;

const char* const SupportOdlNames[TRcSupportSetup::NbrOdlRates] = {
    "None", "4.25G", "3.125G", "2.5G", "2.125G", "1.0625G", "DDR2_533M", "DDR2_666M"};

} // namespace

TRcSupportSetup::TRcSupportSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                 const TRcDescSupportA& supportDesc, const Visibility& visibility,
                                 bool registerAttributes)
    : m_attrList(attrList), m_controlIOMask(supportDesc.GetControlIOs()),
      m_odlTxBitRate("m_odlTxBitRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "odlTxBitRate")
{
    for (int32_t index = 0; index < NbrControlIOs; ++index) {
        if ((static_cast<uint32_t>(m_controlIOMask) >> index & 1u) == 0) {
            continue;
        }
        int32_t kind = SupportConnectorKinds[static_cast<size_t>(index)];
        if (kind == SupportKindTrigOutByTimebase) {
            kind = boardDesc.GetTimebaseType() < SupportNarrowTrigOutTimebase
                       ? TRcSupportControlIO::KindTrigOut
                       : TRcSupportControlIO::KindTrigOutNarrow;
        }
        m_controlIOs[static_cast<size_t>(index)] = std::make_unique<TRcSupportControlIO>(
            attrList, index, supportDesc, kind, visibility, registerAttributes);
    }
    const bool ddr2 = boardDesc.GetFPGALinks() == SupportDDR2Links;
    m_odlAvailable = {true, false, false, !ddr2, !ddr2, !ddr2, ddr2, ddr2};
    m_odlTxBitRate.Init(ddr2 ? OdlDDR2_533M : OdlNone, NbrOdlRates, false, SupportOdlNames,
                        m_odlAvailable.data(), nullptr);
    if (registerAttributes && visibility.GetLevel() == Visibility::Publish && supportDesc.GetHasRocketIO()) {
        m_attrList.AddAttribute(&m_odlTxBitRate);
    }
}

TRcSupportSetup::~TRcSupportSetup()
{
    m_attrList.RemoveAttribute(&m_odlTxBitRate);
}

void TRcSupportSetup::BackAnnotate()
{
    m_odlTxBitRate.BackAnnotate();
    for (const auto& connector : m_controlIOs) {
        if (connector) {
            connector->BackAnnotate();
        }
    }
}

void TRcSupportSetup::SaveSetup()
{
    m_odlTxBitRate.SaveParam();
    for (const auto& connector : m_controlIOs) {
        if (connector) {
            connector->SaveSetup();
        }
    }
}

DDrStatus TRcSupportSetup::Update()
{
    m_odlTxBitRate.Update();
    DDrStatus status;
    for (const auto& connector : m_controlIOs) {
        if (connector) {
            status.KeepWorse(connector->Update());
        }
    }
    return status;
}

// The copied rate would go on reading the other setup's availability,
// which may go first: it takes a copy of it as its own.
TRcSupportSetup& TRcSupportSetup::Copy(const TRcSupportSetup* other)
{
    if (other == nullptr) {
        return *this;
    }
    m_odlAvailable = other->m_odlAvailable;
    m_odlTxBitRate.CopyCoherent(other->m_odlTxBitRate);
    m_odlTxBitRate.SetAvailable(m_odlAvailable.data());
    m_controlIOMask = other->m_controlIOMask;
    for (size_t index = 0; index < m_controlIOs.size(); ++index) {
        if (m_controlIOs[index] && other->m_controlIOs[index]) {
            m_controlIOs[index]->Copy(*other->m_controlIOs[index]);
        }
    }
    return *this;
}

bool TRcSupportSetup::ControlIOExists(int32_t index) const
{
    return index >= 1 && index < NbrControlIOs && m_controlIOs[static_cast<size_t>(index)] != nullptr;
}

TRcSupportControlIO* TRcSupportSetup::GetSetupOfControlIO(int32_t index) const
{
    return ControlIOExists(index) ? m_controlIOs[static_cast<size_t>(index)].get() : nullptr;
}

bool TRcSupportSetup::GetTrigOutResync() const
{
    const TRcSupportControlIO* trigOut = GetSetupOfControlIO(ControlIOTrigOut);
    return trigOut != nullptr && trigOut->GetQual1() != 0;
}

bool TRcSupportSetup::GetSystemBus10MHz() const
{
    const TRcSupportControlIO* reference = GetSetupOfControlIO(ControlIOPxiRef10MHz);
    return reference != nullptr && reference->GetSignal() != 0;
}
