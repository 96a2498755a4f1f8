#include "TRcTriggerSource.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "UTlAttrList.h"

#include <cstdlib>

namespace {

using SourceConsistency = UTlAttrA::Consistency;

constexpr TRcTriggerSource::TrgCoupling SourceDC = 1;
constexpr TRcTriggerSource::TrgCoupling SourceAC = 2;
constexpr TRcTriggerSource::TrgCoupling SourceHFRej = 3;
constexpr TRcTriggerSource::Impedance Source1M = 1;
constexpr TRcTriggerSource::Impedance Source50 = 2;
constexpr int32_t SourceMaskDC = 0x1;
constexpr int32_t SourceMaskAC = 0x2;
constexpr int32_t SourceMaskHFRej = 0x4;
constexpr int32_t SourceMaskDC50 = 0x8;
constexpr int32_t SourceMaskAC50 = 0x10;
constexpr int32_t SourceClassTV = 0x2;
constexpr int32_t SourceDefaultHysteresis = 128;
constexpr int32_t SourceMaxHysteresis = 255;
constexpr int32_t SourceStd625 = 0;
constexpr int32_t SourceStd525 = 2;
constexpr int32_t SourceFieldOdd = 1;
constexpr int32_t SourceFirstLine = 1;
constexpr int32_t SourceLastOddLine625 = 313;
constexpr int32_t SourceLastLine625 = 625;
constexpr int32_t SourceLastOddLine525 = 263;
constexpr int32_t SourceLastEvenLine525 = 262;
// The level range of an input on a channel without a setup of its own.
constexpr double SourceNoChannelRange = 2500000.0;
// Half a full scale in volts, in millivolts.
constexpr double SourceHalfScaleInMillivolts = 500.0;

const char* const SourceCouplingNames[TRcTriggerSource::NbrCouplings] = {"Gnd", "DC", "AC", "HFRej"};
const char* const SourceImpedanceNames[TRcTriggerSource::NbrImpedances] = {"Gnd", "1M", "50", "invalid",
                                                                           "invalid"};
const char* const SourceSlopeNames[TRcTriggerSource::NbrSlopes] = {"Pos",      "Neg",    "WindowOut",
                                                                   "WindowIn", "HFDiv4", "SpikeStretcher"};
const char* const SourceEnabledNames[2] = {"Off", "On"};
const char* const SourceTVStdNames[TRcTriggerSource::NbrTVStds] = {"650-50Hz", "NotUsed", "525-60Hz"};
const char* const SourceTVFieldNames[TRcTriggerSource::NbrTVFields] = {"", "Odd", "Even"};

// The descriptor's ranges are signed 16-bit numbers, halved toward zero.
double SourceHalfRange(int32_t range)
{
    return static_cast<double>(static_cast<int16_t>(range) / 2);
}

} // namespace

TRcTriggerSource::TRcTriggerSource(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                                   const DDrBoardId& boardId, const TRcDescTrigA& trigDesc, TrgType type,
                                   const Visibility& visibility, TRcTriggerSetup*)
    : m_attrList(attrList), m_trigCoupling("m_trigCoupling", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                           MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "trCoupling"),
      m_trigImpedance("m_trigImpedance", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      chanDesc.GetUserChanNbr(), "chImpedance"),
      m_trigSlope("m_trigSlope", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  chanDesc.GetUserChanNbr(), "trSlope"),
      m_trigLevel("m_trigLevel", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  chanDesc.GetUserChanNbr(), "trLevel1"),
      m_trigLevel2("m_trigLevel2", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                   chanDesc.GetUserChanNbr(), "trLevel2"),
      m_trigHysteresis("m_trigHysteresis", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                       MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "trHysteresis"),
      m_trigEnabled("m_trigEnabled", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                    chanDesc.GetUserChanNbr(), "trSrcEnabled"),
      m_trigTVstd("m_trigTVstd", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  chanDesc.GetUserChanNbr(), "trTVStd"),
      m_trigTVfield("m_trigTVfield", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                    chanDesc.GetUserChanNbr(), "trTVField"),
      m_trigTVline("m_trigTVline", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                   chanDesc.GetUserChanNbr(), "trTVLine"),
      m_connectorName("m_connectorName", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      chanDesc.GetUserChanNbr(), "chConnectorName"),
      m_chanDesc(&chanDesc), m_trigDesc(&trigDesc), m_boardId(boardId), m_trgType(type)
{
    const bool internal = type == TrgTypeInternal;
    const bool pxiStar = type == TrgTypePxiStar;
    // The second external input is a fixed DC input for both slopes.
    InitCouplings(pxiStar    ? SourceMaskDC
                  : internal ? trigDesc.GetTrigCouplingInternal()
                             : trigDesc.GetTrigCouplingExternal());
    InitSlopes(pxiStar ? 0x3 : internal ? trigDesc.GetTrigSlopeInternal() : trigDesc.GetTrigSlopeExternal());
    InitLevels(pxiStar    ? 0.0
               : internal ? SourceHalfRange(trigDesc.GetTrigInternalRange())
                          : SourceHalfRange(trigDesc.GetTrigExternalRange()));
    m_trigHysteresis.Init(SourceDefaultHysteresis, 0, SourceMaxHysteresis, 1);

    const bool first = chanDesc.GetUserChanNbr() == 1;
    m_enabledAvailable = {!first, true};
    m_trigEnabled.Init(first ? 1 : 0, 2, false, SourceEnabledNames, m_enabledAvailable.data(), nullptr);

    m_isTvCapable = (type == TrgTypeExternal || type == TrgTypeExternalOnChannel) &&
                    (trigDesc.GetTrigClasses() & SourceClassTV) != 0;
    m_tvStdAvailable = {m_isTvCapable, false, m_isTvCapable};
    m_tvFieldAvailable = {false, m_isTvCapable, m_isTvCapable};
    m_trigTVstd.Init(SourceStd625, NbrTVStds, false, SourceTVStdNames, m_tvStdAvailable.data(), nullptr);
    m_trigTVfield.Init(SourceFieldOdd, NbrTVFields, false, SourceTVFieldNames, m_tvFieldAvailable.data(),
                       nullptr);
    m_trigTVline.Init(SourceFirstLine, SourceFirstLine, SourceLastOddLine625, 1);

    if (type == TrgTypeExternalOnChannel) {
        SetLevelRange(ChannelLevelRange(visibility));
    }
    m_connectorName.Set(chanDesc.GetName(), SourceConsistency::SetOnly);
    if (visibility.GetLevel() == Visibility::Publish) {
        try {
            Register();
        } catch (...) {
            // No destructor runs for a source whose construction threw.
            Unregister();
            throw;
        }
    }
}

TRcTriggerSource::~TRcTriggerSource()
{
    Unregister();
}

void TRcTriggerSource::Unregister()
{
    m_attrList.RemoveAttribute(&m_trigSlope);
    m_attrList.RemoveAttribute(&m_trigEnabled);
    m_attrList.RemoveAttribute(&m_trigImpedance);
    m_attrList.RemoveAttribute(&m_trigCoupling);
    m_attrList.RemoveAttribute(&m_trigLevel);
    m_attrList.RemoveAttribute(&m_trigLevel2);
    m_attrList.RemoveAttribute(&m_trigHysteresis);
    m_attrList.RemoveAttribute(&m_trigTVstd);
    m_attrList.RemoveAttribute(&m_trigTVfield);
    m_attrList.RemoveAttribute(&m_trigTVline);
    m_attrList.RemoveAttribute(&m_connectorName);
}

void TRcTriggerSource::InitCouplings(int32_t mask)
{
    m_couplingAvailable.fill(false);
    m_impedanceAvailable.fill(false);
    m_hasBothImpedances = false;
    auto& dc = m_couplingAvailable[SourceDC];
    auto& ac = m_couplingAvailable[SourceAC];
    auto& oneMeg = m_impedanceAvailable[Source1M];
    auto& fifty = m_impedanceAvailable[Source50];
    if (mask == 0) {
        dc = true;
        oneMeg = true;
    }
    const auto offer = [&](int32_t bit, int32_t bit50, bool& coupling) {
        if ((mask & bit) == 0) {
            return;
        }
        coupling = true;
        if ((mask & bit50) != 0) {
            oneMeg = true;
            m_hasBothImpedances = true;
        } else {
            fifty = true;
        }
    };
    offer(SourceMaskDC, SourceMaskDC50, dc);
    offer(SourceMaskAC, SourceMaskAC50, ac);
    if ((mask & SourceMaskHFRej) != 0) {
        m_couplingAvailable[SourceHFRej] = true;
    }
    if ((mask & SourceMaskDC50) != 0) {
        dc = true;
        fifty = true;
    }
    if ((mask & SourceMaskAC50) != 0) {
        ac = true;
        fifty = true;
    }
    m_trigCoupling.Init(SourceDC, NbrCouplings, false, SourceCouplingNames, m_couplingAvailable.data(),
                        nullptr);
    m_trigImpedance.Init(Source1M, NbrImpedances, false, SourceImpedanceNames, m_impedanceAvailable.data(),
                         nullptr);
}

void TRcTriggerSource::InitSlopes(int32_t mask)
{
    for (int32_t slope = 0; slope < NbrSlopes; ++slope) {
        m_slopeAvailable[static_cast<size_t>(slope)] = (mask & (1 << slope)) != 0;
    }
    if (mask == 0) {
        m_slopeAvailable[0] = true;
    }
    m_trigSlope.Init(0, NbrSlopes, false, SourceSlopeNames, m_slopeAvailable.data(), nullptr);
}

void TRcTriggerSource::InitLevels(double range)
{
    m_levelRange = range;
    m_trigLevel.Init(0.0, -range, range);
    m_trigLevel2.Init(0.0, -range, range);
}

double TRcTriggerSource::ChannelLevelRange(const Visibility& visibility) const
{
    const TRcChannelSetup* channel = nullptr;
    switch (visibility.GetLevel()) {
    case Visibility::Publish:
        channel = m_chanDesc->GetDigSetupUserP();
        break;
    case Visibility::Private:
        channel = m_chanDesc->GetDigSetupFCntrP();
        break;
    default:
        channel = m_chanDesc->GetDigSetupCalP();
        break;
    }
    if (channel == nullptr) {
        return SourceNoChannelRange;
    }
    return DDrChanSetupA::ConvertFullScaleToVolts(channel->GetFullScale(UTlVar::Status::Coherent)) *
           SourceHalfScaleInMillivolts;
}

void TRcTriggerSource::Register()
{
    const bool levels = m_trgType != TrgTypePxiStar;
    if (m_chanDesc->GetUserChanNbr() < 0) {
        m_attrList.AddAttribute(&m_connectorName);
    }
    m_attrList.AddAttribute(&m_trigSlope);
    m_attrList.AddAttribute(&m_trigEnabled);
    if (m_trgType == TrgTypeExternal) {
        m_attrList.AddAttribute(&m_trigImpedance);
    }
    if (levels) {
        m_attrList.AddAttribute(&m_trigCoupling);
        m_attrList.AddAttribute(&m_trigLevel);
        m_attrList.AddAttribute(&m_trigLevel2);
        m_attrList.AddAttribute(&m_trigHysteresis);
    }
    if (m_isTvCapable) {
        m_attrList.AddAttribute(&m_trigTVstd);
        m_attrList.AddAttribute(&m_trigTVfield);
        m_attrList.AddAttribute(&m_trigTVline);
    }
}

void TRcTriggerSource::BackAnnotate()
{
    m_trigImpedance.BackAnnotate();
    m_trigCoupling.BackAnnotate();
    m_trigSlope.BackAnnotate();
    m_trigLevel.BackAnnotate();
    m_trigLevel2.BackAnnotate();
    m_trigHysteresis.BackAnnotate();
    m_trigEnabled.BackAnnotate();
    m_trigTVstd.BackAnnotate();
    m_trigTVfield.BackAnnotate();
    m_trigTVline.BackAnnotate();
}

void TRcTriggerSource::SaveSetup()
{
    m_trigImpedance.SaveParam();
    m_trigCoupling.SaveParam();
    m_trigSlope.SaveParam();
    m_trigLevel.SaveParam();
    m_trigLevel2.SaveParam();
    m_trigHysteresis.SaveParam();
    m_trigEnabled.SaveParam();
    m_trigTVstd.SaveParam();
    m_trigTVfield.SaveParam();
    m_trigTVline.SaveParam();
}

DDrStatus TRcTriggerSource::Update()
{
    m_trigCoupling.Update();
    m_trigImpedance.Update();
    m_trigSlope.Update();
    m_trigLevel.Update();
    m_trigLevel2.Update();
    m_trigHysteresis.Update();
    m_trigEnabled.Update();
    m_trigTVstd.Update();
    m_trigTVfield.Update();
    m_trigTVline.SetLimits(MinTVLineNbr(), MaxTVLineNbr());
    m_trigTVline.Update();
    return DDrStatus();
}

// The copied enumerations would go on reading the other source's
// availability, which may go first: they take copies of it as their own.
TRcTriggerSource& TRcTriggerSource::Copy(const TRcTriggerSource& other)
{
    m_couplingAvailable = other.m_couplingAvailable;
    m_impedanceAvailable = other.m_impedanceAvailable;
    m_slopeAvailable = other.m_slopeAvailable;
    m_enabledAvailable = other.m_enabledAvailable;
    m_tvStdAvailable = other.m_tvStdAvailable;
    m_tvFieldAvailable = other.m_tvFieldAvailable;
    m_trigImpedance.CopyCoherent(other.m_trigImpedance);
    m_trigCoupling.CopyCoherent(other.m_trigCoupling);
    m_trigSlope.CopyCoherent(other.m_trigSlope);
    m_trigLevel.CopyCoherent(other.m_trigLevel);
    m_trigLevel2.CopyCoherent(other.m_trigLevel2);
    m_trigHysteresis.CopyCoherent(other.m_trigHysteresis);
    m_trigEnabled.CopyCoherent(other.m_trigEnabled);
    m_trigTVstd.CopyCoherent(other.m_trigTVstd);
    m_trigTVfield.CopyCoherent(other.m_trigTVfield);
    m_trigTVline.CopyCoherent(other.m_trigTVline);
    m_trigImpedance.SetAvailable(m_impedanceAvailable.data());
    m_trigCoupling.SetAvailable(m_couplingAvailable.data());
    m_trigSlope.SetAvailable(m_slopeAvailable.data());
    m_trigEnabled.SetAvailable(m_enabledAvailable.data());
    m_trigTVstd.SetAvailable(m_tvStdAvailable.data());
    m_trigTVfield.SetAvailable(m_tvFieldAvailable.data());
    m_isTvCapable = other.m_isTvCapable;
    m_levelRange = other.m_levelRange;
    return *this;
}

void TRcTriggerSource::FromOldToNew(const TRcDescTrigA::TrgCouplAndImp& combined, TrgCoupling& coupling,
                                    Impedance& impedance) const
{
    const Impedance same = m_hasBothImpedances ? Source1M : Source50;
    switch (combined) {
    case 1:
        coupling = SourceAC;
        impedance = same;
        break;
    case 2:
        coupling = SourceHFRej;
        impedance = same;
        break;
    case 3:
        coupling = SourceDC;
        impedance = Source50;
        break;
    case 4:
        coupling = SourceAC;
        impedance = Source50;
        break;
    default:
        coupling = SourceDC;
        impedance = same;
        break;
    }
}

void TRcTriggerSource::FromNewToOld(const TrgCoupling& coupling, const Impedance& impedance,
                                    TRcDescTrigA::TrgCouplAndImp& combined) const
{
    combined = 0;
    if (coupling == SourceHFRej) {
        combined = 2;
    } else if (impedance == Source1M) {
        combined = coupling == SourceAC ? 1 : 0;
    } else if (impedance == Source50) {
        if (coupling == SourceDC) {
            combined = m_hasBothImpedances ? 3 : 0;
        } else if (coupling == SourceAC) {
            combined = m_hasBothImpedances ? 4 : 1;
        }
    }
}

TRcDescTrigA::TrgCouplAndImp TRcTriggerSource::GetOldCouplAndImp() const
{
    TRcDescTrigA::TrgCouplAndImp combined = 0;
    FromNewToOld(GetCoupling(), GetImpedance(), combined);
    return combined;
}

DDrStatus TRcTriggerSource::SetOldCouplAndImp(int32_t combined)
{
    TrgCoupling coupling = SourceDC;
    Impedance impedance = Source1M;
    FromOldToNew(combined, coupling, impedance);
    DDrStatus status = SetCoupling(coupling);
    status.KeepWorse(SetImpedance(impedance));
    return status;
}

DDrStatus TRcTriggerSource::SetCoupling(const TrgCoupling& coupling)
{
    return m_trigCoupling.Set(coupling, SourceConsistency::SetOnly);
}

DDrStatus TRcTriggerSource::SetImpedance(const Impedance& impedance)
{
    return m_trigImpedance.Set(impedance, SourceConsistency::SetOnly);
}

int32_t TRcTriggerSource::GetAvailableCouplings() const
{
    const int32_t codes = m_hasBothImpedances ? 5 : 3;
    int32_t mask = 0;
    for (int32_t code = 0; code < codes; ++code) {
        TrgCoupling coupling = SourceDC;
        Impedance impedance = Source1M;
        FromOldToNew(code, coupling, impedance);
        if (m_couplingAvailable[static_cast<size_t>(coupling)] &&
            m_impedanceAvailable[static_cast<size_t>(impedance)]) {
            mask |= 1 << code;
        }
    }
    return mask;
}

int32_t TRcTriggerSource::GetAvailableSlopes() const
{
    int32_t mask = 0;
    for (int32_t slope = 0; slope < NbrSlopes; ++slope) {
        if (m_slopeAvailable[static_cast<size_t>(slope)]) {
            mask |= 1 << slope;
        }
    }
    return mask;
}

MvCalImpIndex TRcTriggerSource::GetCalImpIndex() const
{
    if (m_chanDesc->GetUse50OhmAs1MOhmValues()) {
        return 0;
    }
    const Impedance impedance = GetImpedance();
    return impedance == 1 || impedance == 3 ? 1 : 0;
}

void TRcTriggerSource::SetLevelRange(double range)
{
    m_levelRange = range;
    m_trigLevel.SetLimits(-range, range);
    m_trigLevel2.SetLimits(-range, range);
}

DDrStatus TRcTriggerSource::UpdateExtChan(const TRcChannelSetup& channelSetup)
{
    if (m_trgType == TrgTypeExternalOnChannel) {
        SetLevelRange(
            DDrChanSetupA::ConvertFullScaleToVolts(channelSetup.GetFullScale(UTlVar::Status::Coherent)) *
            SourceHalfScaleInMillivolts);
    }
    return DDrStatus();
}

DDrStatus TRcTriggerSource::SetTrigSlope(int32_t slope)
{
    return m_trigSlope.Set(slope, SourceConsistency::SetOnly);
}

DDrStatus TRcTriggerSource::SetEnabled(bool on)
{
    m_enabledAvailable = {!on, true};
    DDrStatus status = m_trigEnabled.SetAvailable(m_enabledAvailable.data(), nullptr, true);
    status.KeepWorse(m_trigEnabled.Set(on ? 1 : 0, SourceConsistency::SetOnly));
    return status;
}

int32_t TRcTriggerSource::MinTVLineNbr() const
{
    const bool odd = GetTVField() == SourceFieldOdd;
    return GetTVStd() == SourceStd625 && !odd ? SourceLastOddLine625 + 1 : SourceFirstLine;
}

int32_t TRcTriggerSource::MaxTVLineNbr() const
{
    const bool odd = GetTVField() == SourceFieldOdd;
    switch (GetTVStd()) {
    case SourceStd625:
        return odd ? SourceLastOddLine625 : SourceLastLine625;
    case SourceStd525:
        return odd ? SourceLastOddLine525 : SourceLastEvenLine525;
    default:
        return SourceFirstLine;
    }
}
