#include "TRcChannelSetup.h"

#include <algorithm>
#include <cstring>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"

namespace {

using ChanView = UTlVar::Status;

constexpr MvFixedFS ChanSetupFullScale1_75V = 23;
// From 10 V up the highest full scales of some front ends lose 200 MHz.
constexpr MvFixedFS ChanSetupFirstHighVoltage = 29;
constexpr MvBandWidthLimit ChanSetup700MHz = 2;
constexpr MvBandWidthLimit ChanSetup200MHz = 3;
constexpr MvOffRange ChanSetupLastOffsetRange = DDrChanSetupA::NbrOffsetRanges - 1;
// The offset range of every full scale of an external input's calibration.
constexpr float ChanSetupTriggerCalOffsetRange = 2.0f;
// A limit below every one offered, which the coercion takes to the narrowest.
constexpr double ChanSetupNarrowestBandwidth = 1000.0;
// Where the text after the word starts in "CH1VFSR..." and "CH1VOFFRANGE...".
constexpr std::size_t ChanSetupFullScaleText = 7;
constexpr std::size_t ChanSetupOffsetRangeText = 12;
constexpr int32_t ChanSetupNbrOldCodes = 5;
constexpr int32_t ChanSetupTextSize = 255;

bool ChanSetupIsFullScale(MvFixedFS code)
{
    return code >= 0 && code < DDrChanSetupA::NbrFullScales;
}

// The front ends whose 1 MOhm path loses bandwidth.
bool ChanSetupIsReducedAt1M(TRcChanDesc::FrontEndType type)
{
    return type == 4 || type == 8 || type == 12;
}

bool ChanSetupIs1M(DDrChanSetupA::Impedance impedance)
{
    return impedance == 1 || impedance == 3;
}

} // namespace

TRcChannelSetup::TRcChannelSetup(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                                 const Visibility& visibility)
    : DDrChanSetupA(attrList, chanDesc, visibility), m_attrList(attrList),
      m_bwl("m_bwl", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(), false,
            "chBandwidthLimit"),
      m_coupling("m_coupling", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                 "chCoupling"),
      m_impedance("m_impedance", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                  "chImpedance"),
      m_fullScale("m_fullScale", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                  false, "chFullScale"),
      m_multiInput("m_multiInput", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
                   "chInput"),
      m_offset("m_offset", MvAttrAccessReadWrite, MvAttrCategoryChannel, chanDesc.GetUserChanNbr(),
               "chOffset"),
      m_nbrOfBits(0, "m_nbrOfBits", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPrivate,
                  chanDesc.GetUserChanNbr(), "NBRADCBITS"),
      m_use50OhmAs1MOhmValues(chanDesc.GetUse50OhmAs1MOhmValues())
{
    const bool calibration = visibility.GetLevel() == Visibility::Calibration;
    const int32_t couplings = chanDesc.GetCoupling();
    if (couplings == 0) {
        m_couplingAvailable[1] = true;
        m_impedanceAvailable[1] = true;
    }
    for (int32_t code = 0; code < ChanSetupNbrOldCodes && couplings != 0; ++code) {
        if ((couplings & (1 << code)) != 0) {
            Coupling coupling = 0;
            Impedance impedance = 0;
            FromOldToNew(code, coupling, impedance);
            m_couplingAvailable[static_cast<std::size_t>(coupling)] = true;
            m_impedanceAvailable[static_cast<std::size_t>(impedance)] = true;
        }
    }
    if (calibration && m_impedanceAvailable[1]) {
        m_impedanceAvailable[3] = true;
        m_impedanceAvailable[4] = true;
    }
    m_impedance.Init(m_impedanceAvailable[1] ? 1 : 2, NbrImpedances, false, l_impedanceText,
                     m_impedanceAvailable.data(), nullptr);
    m_coupling.Init(1, NbrCouplings, false, l_couplingText, m_couplingAvailable.data(), nullptr);
    AddFullScales(chanDesc.GetFullScales50(), m_fullScales50);
    AddFullScales(chanDesc.GetFullScales1M(), m_fullScales1M);
    for (MvFixedFS code = 0; code < NbrFullScales; ++code) {
        const auto index = static_cast<std::size_t>(code);
        m_fullScalesAny[index] = m_fullScales50[index] || m_fullScales1M[index];
        m_nbrFullScales += m_fullScalesAny[index] ? 1 : 0;
    }
    if (chanDesc.GetSingle1_75VFSatAC50()) {
        m_fullScalesAC50[ChanSetupFullScale1_75V] = true;
    } else {
        m_fullScalesAC50 = m_fullScales50;
    }
    m_fullScale.Init(m_highestFullScale, NbrFullScales, false, nullptr,
                     FullScalesFor(m_coupling.Get(), m_impedance.Get()), l_doubleFullScale);
    FillListFScalesForCalibration();
    FillBandwidthTable(chanDesc);
    m_bwl.Init(0, NbrBandwidthLimits, false, nullptr,
               BandwidthsFor(m_fullScale.GetEnum(ChanView::Coherent), m_impedance.Get()), l_doubleBwlValues);
    m_multiInput.Init(0, chanDesc.GetDualInput() ? 2 : 1, false, l_multiInputText, m_inputAvailable.data(),
                      nullptr);
    const double range = OffsetRange(m_fullScale.GetEnum(ChanView::Coherent));
    m_offset.Init(0.0, -range, range);
    m_nbrOfBits.Set(chanDesc.GetNbrOfDataBits(), UTlAttrA::Consistency::SetOnly);
    if (calibration && chanDesc.GetIntChanNbr() < 0) {
        for (int32_t index = 0; index < m_nbrCalFullScales; ++index) {
            m_offsetRanges[static_cast<std::size_t>(m_calFullScales[static_cast<std::size_t>(index)])] =
                ChanSetupTriggerCalOffsetRange;
        }
    }
    if (visibility.GetLevel() == Visibility::Publish) {
        // The list would keep pointing into a setup whose making ran out of
        // memory while it entered its attributes.
        try {
            m_attrList.AddAttribute(&m_fullScale);
            m_attrList.AddAttribute(&m_bwl);
            m_attrList.AddAttribute(&m_coupling);
            m_attrList.AddAttribute(&m_impedance);
            m_attrList.AddAttribute(&m_multiInput);
            if (chanDesc.GetUserChanNbr() != -1) {
                m_attrList.AddAttribute(&m_offset);
            }
        } catch (...) {
            RemoveAttributes();
            throw;
        }
    }
}

TRcChannelSetup::~TRcChannelSetup()
{
    RemoveAttributes();
}

void TRcChannelSetup::RemoveAttributes()
{
    m_attrList.RemoveAttribute(&m_fullScale);
    m_attrList.RemoveAttribute(&m_bwl);
    m_attrList.RemoveAttribute(&m_coupling);
    m_attrList.RemoveAttribute(&m_impedance);
    m_attrList.RemoveAttribute(&m_multiInput);
    m_attrList.RemoveAttribute(&m_offset);
}

// A full scale outside the table is left out, and an offset-range code
// outside its table gives no range: neither is ever an index. Where both
// maps hold a full scale, the range of the one walked last wins, unless it
// has none.
void TRcChannelSetup::AddFullScales(const TRcDescChanA::FullScaleMap& fullScales, FullScaleList& list)
{
    for (const auto& [code, offsetRange] : fullScales) {
        if (!ChanSetupIsFullScale(code)) {
            continue;
        }
        list[static_cast<std::size_t>(code)] = true;
        if (offsetRange > 0 && offsetRange <= ChanSetupLastOffsetRange) {
            m_offsetRanges[static_cast<std::size_t>(code)] = l_floatOffsetRange[offsetRange];
        }
        m_lowestFullScale = std::min(m_lowestFullScale, code);
        m_highestFullScale = std::max(m_highestFullScale, code);
    }
}

void TRcChannelSetup::FillListFScalesForCalibration()
{
    m_nbrCalFullScales = 0;
    for (MvFixedFS code = NbrFullScales - 1; code >= 0; --code) {
        const auto index = static_cast<std::size_t>(code);
        if (m_fullScales50[index] || m_fullScales1M[index] || m_fullScalesAC50[index]) {
            m_calFullScales[static_cast<std::size_t>(m_nbrCalFullScales++)] = code;
        }
    }
}

void TRcChannelSetup::FillBandwidthTable(const TRcChanDesc& chanDesc)
{
    std::array<bool, NbrBandwidthLimits> offered{};
    offered[0] = true;
    for (const MvBandWidthLimit limit : chanDesc.GetBandwidthLimits()) {
        if (limit >= 1 && limit < NbrBandwidthLimits) {
            offered[static_cast<std::size_t>(limit)] = true;
        }
    }
    const bool reducedAt1M =
        ChanSetupIsReducedAt1M(chanDesc.GetFrontEndType()) && chanDesc.GetIntChanNbr() >= 0;
    for (MvFixedFS code = 0; code < NbrFullScales; ++code) {
        for (Impedance impedance = 0; impedance < NbrImpedances; ++impedance) {
            std::array<bool, NbrBandwidthLimits>& row =
                m_bwlAvailable[static_cast<std::size_t>(code)][static_cast<std::size_t>(impedance)];
            row = offered;
            if (!reducedAt1M || !ChanSetupIs1M(impedance)) {
                continue;
            }
            if (chanDesc.GetReducedTo() != ChanSetup700MHz) {
                row[ChanSetup700MHz] = false;
            }
            if (code >= ChanSetupFirstHighVoltage && !chanDesc.GetHas700MHzBWAt100V()) {
                row[ChanSetup200MHz] = false;
            }
        }
    }
}

bool* TRcChannelSetup::FullScalesFor(Coupling coupling, Impedance impedance)
{
    if (coupling == 0 || impedance == 0) {
        return m_fullScalesAny.data();
    }
    if (impedance == 2) {
        return coupling == 2 ? m_fullScalesAC50.data() : m_fullScales50.data();
    }
    return impedance == 4 ? m_fullScalesAC50.data() : m_fullScales1M.data();
}

bool* TRcChannelSetup::BandwidthsFor(MvFixedFS fullScale, Impedance impedance)
{
    return m_bwlAvailable[static_cast<std::size_t>(fullScale)][static_cast<std::size_t>(impedance)].data();
}

const bool* TRcChannelSetup::BandwidthsFor(MvFixedFS fullScale, Impedance impedance) const
{
    return m_bwlAvailable[static_cast<std::size_t>(fullScale)][static_cast<std::size_t>(impedance)].data();
}

double TRcChannelSetup::OffsetRange(MvFixedFS fullScale) const
{
    return m_offsetRanges[static_cast<std::size_t>(fullScale)];
}

DDrStatus TRcChannelSetup::Update()
{
    m_coupling.Update();
    DDrStatus status = m_impedance.Update();
    m_multiInput.Update();
    m_fullScale.SetAvailable(FullScalesFor(m_coupling.Get(), m_impedance.Get()));
    status.KeepWorse(m_fullScale.Update());
    const MvFixedFS fullScale = m_fullScale.GetEnum(ChanView::Coherent);
    m_bwl.SetAvailable(BandwidthsFor(fullScale, m_impedance.Get()));
    m_bwl.Update();
    const double range = OffsetRange(fullScale);
    m_offset.SetLimits(-range, range);
    m_offset.Update();
    return status;
}

std::array<UTlAttrCoherentA*, 6> TRcChannelSetup::CoherentAttributes()
{
    return {&m_bwl, &m_coupling, &m_impedance, &m_fullScale, &m_multiInput, &m_offset};
}

void TRcChannelSetup::BackAnnotate()
{
    for (UTlAttrCoherentA* attribute : CoherentAttributes()) {
        attribute->BackAnnotate();
    }
}

void TRcChannelSetup::SaveSetup()
{
    for (UTlAttrCoherentA* attribute : CoherentAttributes()) {
        attribute->SaveParam();
    }
}

// The copied variables would go on using the other setup's availability
// arrays, which may go first: they take this setup's own for the copied
// state, as the next update would.
TRcChannelSetup& TRcChannelSetup::Copy(const TRcChannelSetup& other)
{
    DDrChanSetupA::Copy(other);
    m_bwl.CopyCoherent(other.m_bwl);
    m_coupling.CopyCoherent(other.m_coupling);
    m_impedance.CopyCoherent(other.m_impedance);
    m_fullScale.CopyCoherent(other.m_fullScale);
    m_multiInput.CopyCoherent(other.m_multiInput);
    m_offset.CopyCoherent(other.m_offset);
    m_coupling.SetAvailable(m_couplingAvailable.data());
    m_impedance.SetAvailable(m_impedanceAvailable.data());
    m_multiInput.SetAvailable(m_inputAvailable.data());
    m_fullScale.SetAvailable(FullScalesFor(m_coupling.Get(), m_impedance.Get()));
    m_bwl.SetAvailable(BandwidthsFor(m_fullScale.GetEnum(ChanView::Coherent), m_impedance.Get()));
    m_lowestFullScale = other.m_lowestFullScale;
    m_highestFullScale = other.m_highestFullScale;
    return *this;
}

MvFixedFS TRcChannelSetup::GetFullScale(const UTlVar::Status& status) const
{
    return m_fullScale.GetEnum(status);
}

DDrStatus TRcChannelSetup::SetCoupling(Coupling coupling)
{
    return m_coupling.Set(coupling, UTlAttrA::Consistency::SetOnly);
}

DDrStatus TRcChannelSetup::SetImpedance(Impedance impedance)
{
    return m_impedance.Set(impedance, UTlAttrA::Consistency::SetOnly);
}

DDrStatus TRcChannelSetup::SetOldCouplAndImp(MvCouplAndImp combined)
{
    Coupling coupling = 0;
    Impedance impedance = 0;
    FromOldToNew(combined, coupling, impedance);
    DDrStatus status = SetCoupling(coupling);
    status.KeepWorse(SetImpedance(impedance));
    return status;
}

MvCouplAndImp TRcChannelSetup::GetOldCouplAndImp() const
{
    MvCouplAndImp combined = 0;
    FromNewToOld(m_coupling.Get(), m_impedance.Get(), combined);
    return combined;
}

TRcChannelSetup::MvCalImpIndex TRcChannelSetup::GetCalImpIndex() const
{
    return !m_use50OhmAs1MOhmValues && ChanSetupIs1M(m_impedance.Get()) ? 1 : 0;
}

int32_t TRcChannelSetup::ListFScalesForCalibration(MvFixedFS* fullScales) const
{
    for (int32_t index = 0; fullScales != nullptr && index < m_nbrCalFullScales; ++index) {
        fullScales[index] = m_calFullScales[static_cast<std::size_t>(index)];
    }
    return m_nbrCalFullScales;
}

int32_t TRcChannelSetup::ListBWLimitsForCalibration(MvBandWidthLimit* limits) const
{
    const bool* const available = BandwidthsFor(m_fullScale.GetEnum(ChanView::Coherent), m_impedance.Get());
    int32_t count = 0;
    for (MvBandWidthLimit limit = 0; limit < NbrBandwidthLimits; ++limit) {
        if (available[limit]) {
            if (limits != nullptr) {
                limits[count] = limit;
            }
            ++count;
        }
    }
    return count;
}

MvBandWidthLimit TRcChannelSetup::SetBandWidthLimitForTrigCal()
{
    m_bwl.Set(ChanSetupNarrowestBandwidth, UTlAttrA::Consistency::UpdateAttribute);
    return m_bwl.GetEnum(ChanView::Coherent);
}

DDrStatus TRcChannelSetup::SetOffsetRange(MvFixedFS fullScale, double volts)
{
    if (!ChanSetupIsFullScale(fullScale)) {
        return VI_ERROR_PARAMETER1;
    }
    m_offsetRanges[static_cast<std::size_t>(fullScale)] = static_cast<float>(volts);
    return DDrStatus();
}

MvFixedFS TRcChannelSetup::ExtractFScaleIndex(const char* text) const
{
    return NthOfferedFullScale(text, m_fullScalesAny);
}

// The text after a word starts at a fixed place of the name, moved on by
// the characters of a channel number longer than one digit: the channels
// of a joined instrument count on past 9, and an external trigger input
// has a negative number ("CH-1VFSR 0"). A name too short to reach the
// place has an empty text.
DDrStatus TRcChannelSetup::GetInfo(const char* name, void* out) const
{
    if (name == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (out == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    const std::size_t length = std::strlen(name);
    std::size_t number = 0;
    if (std::strncmp(name, "CH", 2) == 0) {
        number = name[2] == '-' ? 1 : 0;
        number += std::strspn(name + 2 + number, "0123456789");
    }
    const std::size_t extra = number > 1 ? number - 1 : 0;
    auto textFrom = [name, length, extra](std::size_t start) {
        return name + std::min(start + extra, length);
    };
    auto writeInteger = [out](int32_t value) { std::memcpy(out, &value, sizeof value); };
    auto writeReal = [out](double value) { std::memcpy(out, &value, sizeof value); };
    const bool fullScaleItem = std::strstr(name, "VFSR") != nullptr;
    if (fullScaleItem || std::strstr(name, "VOFFRANGE") != nullptr) {
        const MvFixedFS code =
            ExtractFScaleIndex(textFrom(fullScaleItem ? ChanSetupFullScaleText : ChanSetupOffsetRangeText));
        if (code == -1) {
            writeInteger(m_nbrFullScales);
        } else if (code >= 0) {
            writeReal(fullScaleItem ? ConvertFullScaleToVolts(code) : OffsetRange(code));
        }
        return DDrStatus();
    }
    if (std::strstr(name, "VCOUPLING") != nullptr) {
        int32_t mask = 0;
        for (MvCouplAndImp code = 0; code < ChanSetupNbrOldCodes; ++code) {
            Coupling coupling = 0;
            Impedance impedance = 0;
            FromOldToNew(code, coupling, impedance);
            if (m_couplingAvailable[static_cast<std::size_t>(coupling)] &&
                m_impedanceAvailable[static_cast<std::size_t>(impedance)]) {
                mask |= 1 << code;
            }
        }
        writeInteger(mask);
        return DDrStatus();
    }
    if (std::strstr(name, "VBWLIMIT") != nullptr) {
        const bool* const available =
            BandwidthsFor(m_fullScale.GetEnum(ChanView::Coherent), m_impedance.Get());
        int32_t mask = 0;
        for (MvBandWidthLimit limit = 0; limit < NbrBandwidthLimits; ++limit) {
            mask |= available[limit] ? 1 << limit : 0;
        }
        writeInteger(mask);
        return DDrStatus();
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

std::string TRcChannelSetup::GetSettingsInfo() const
{
    char fullScale[ChanSetupTextSize];
    char bandwidth[ChanSetupTextSize];
    UTlCrt::snprintf(fullScale, sizeof fullScale, "FS %2.2f[V]", m_fullScale.Get());
    UTlCrt::snprintf(bandwidth, sizeof bandwidth, "BW %.0f[MHz]", m_bwl.Get() * 1e-6);
    return std::string(fullScale) + " Input" + m_multiInput.GetAsString() + " " + m_coupling.GetAsString() +
           " " + m_impedance.GetAsString() + " " + bandwidth;
}
