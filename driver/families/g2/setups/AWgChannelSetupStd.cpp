#include "AWgChannelSetupStd.h"

#include "AWgDesc.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* CouplingNames[AWgChannelSetupA::NbrCouplings] = {"Gnd", "DC1M", "AC1M", "DC50", "AC50"};
constexpr const char* FilterNames[1] = {"None"};
constexpr int32_t NbrExtraFS = 3;
constexpr int32_t NbrOffRangeElements = 16;
constexpr const char* FullScaleRequest = "CHVFSR";
constexpr const char* OffsetRangeRequest = "CHVOFFRANGE";

std::array<double, AWgChannelSetupA::NbrFullScales> MakeFullScales()
{
    // The steps in thousandths, so that each value takes one rounding only,
    // that of an exact mantissa into an exact power of ten: the double
    // nearest its value (1.5 x 0.1 would give 0.15000000000000002).
    static constexpr double StepsInThousandths[7] = {1000, 1500, 2000, 3000, 4000, 5000, 8000};
    std::array<double, AWgChannelSetupA::NbrFullScales> table{};
    for (int32_t n = 1; n < AWgChannelSetupA::NbrFullScales; ++n) {
        table[static_cast<size_t>(n)] = StepsInThousandths[(n - 1) % 7] / std::pow(10.0, 6 - (n - 1) / 7);
    }
    return table;
}

std::array<double, AWgChannelSetupStd::NbrOffsetRanges> MakeOffsetRanges()
{
    static constexpr double Steps[9] = {1, 1.2, 1.5, 2, 2.5, 4, 5, 6, 8};
    std::array<double, AWgChannelSetupStd::NbrOffsetRanges> table{};
    for (int32_t n = 1; n < AWgChannelSetupStd::NbrOffsetRanges; ++n) {
        table[static_cast<size_t>(n)] = 0.01 * Steps[(n - 1) % 9] * std::pow(10.0, (n - 1) / 9);
    }
    return table;
}

bool IsFiftyOhm(int32_t coupling)
{
    return coupling == AWgChannelSetupA::CouplingDC50 || coupling == AWgChannelSetupA::CouplingAC50;
}

bool RequestStartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

const std::array<double, AWgChannelSetupA::NbrFullScales> AWgChannelSetupStd::FullScaleVolts =
    MakeFullScales();
const std::array<double, AWgChannelSetupStd::NbrOffsetRanges> AWgChannelSetupStd::OffsetRangeVolts =
    MakeOffsetRanges();

AWgChannelSetupStd::AWgChannelSetupStd(const AWgDesc& desc, int32_t channel)
    : m_feType(static_cast<int8_t>(desc.Get(AWgDesc::FeType))),
      m_genType(static_cast<int8_t>(desc.Get(AWgDesc::GenType))), m_channel(channel),
      m_filter("m_filter", MvAttrAccessReadWrite, MvAttrCategoryChannel, channel),
      m_coupling("m_coupling", MvAttrAccessReadWrite, MvAttrCategoryChannel, channel),
      m_fixScale("m_fixScale", MvAttrAccessReadWrite, MvAttrCategoryChannel, channel),
      m_varGain("m_varGain", MvAttrAccessReadWrite, MvAttrCategoryChannel, channel),
      m_offset("m_offset", MvAttrAccessReadWrite, MvAttrCategoryChannel, channel),
      m_nbrBits(desc.Get(AWgDesc::NbrBits)), m_nbrDACs(desc.Get(AWgDesc::NDACsCh))
{
    m_filter.Init(0, 1, false, FilterNames, m_availFilter.data(), nullptr);

    const int32_t coupl = desc.Get(AWgDesc::Coupl);
    for (int32_t j = 0; j < NbrCouplings; ++j) {
        m_availCoupling[static_cast<size_t>(j)] = coupl != 0 ? ((coupl >> j) & 1) != 0 : j == CouplingDC1M;
    }
    const int32_t defaultCoupling = m_availCoupling[CouplingDC1M] ? CouplingDC1M : CouplingDC50;
    m_coupling.Init(defaultCoupling, NbrCouplings, false, CouplingNames, m_availCoupling.data(), nullptr);

    BuildFullScaleSets(desc);
    m_fixScale.Init(m_maxFS, NbrFullScales, false, nullptr, FullScaleSetFor(defaultCoupling),
                    FullScaleVolts.data());

    if (desc.Get(AWgDesc::VarGain) == 1) {
        m_varGain.Init(1.4, 0.6, 1.4);
    } else {
        m_varGain.Init(1.0, 1.0, 1.0);
    }
    BuildOffsetRanges(desc);
    const double range = GetOffsetRange(m_maxFS);
    m_offset.Init(0.0, -range, range);
}

AWgChannelSetupStd::~AWgChannelSetupStd() = default;

void AWgChannelSetupStd::BuildFullScaleSets(const AWgDesc& desc)
{
    const bool everyIndex = desc.Get(AWgDesc::FsSeq) == 0;
    for (int32_t index = 0; index < NbrFullScales; ++index) {
        const int32_t step = index % 7;
        const bool available = everyIndex || step == 1 || step == 3 || step == 6;
        m_availFS50[static_cast<size_t>(index)] = available;
        m_availFSInf[static_cast<size_t>(index)] = available;
    }
    for (int32_t element = 0; element < NbrExtraFS; ++element) {
        const int32_t extra = desc.Get(AWgDesc::ExtraFS, element);
        if (extra >= 1 && extra < NbrFullScales) {
            m_availFS50[static_cast<size_t>(extra)] = true;
            m_availFSInf[static_cast<size_t>(extra)] = true;
        }
    }
    const int32_t minFS50 = desc.Get(AWgDesc::MinFS50);
    const int32_t maxFS50 = desc.Get(AWgDesc::MaxFS50);
    const int32_t minFSInf = desc.Get(AWgDesc::MinFSInf);
    const int32_t maxFSInf = desc.Get(AWgDesc::MaxFSInf);
    for (int32_t index = 0; index < NbrFullScales; ++index) {
        const auto at = static_cast<size_t>(index);
        m_availFS50[at] = m_availFS50[at] && index >= minFS50 && index <= maxFS50;
        m_availFSInf[at] = m_availFSInf[at] && index >= minFSInf && index <= maxFSInf;
        m_availFS[at] = m_availFS50[at] || m_availFSInf[at];
        m_nbrAvailFS += m_availFS[at] ? 1 : 0;
    }
    m_maxFS = static_cast<int8_t>(std::max(maxFS50, maxFSInf));
    m_minFS = static_cast<int8_t>(minFS50 >= minFSInf && minFSInf != 0 ? minFSInf : minFS50);
}

// An element outside the offset-range table gives no range.
void AWgChannelSetupStd::BuildOffsetRanges(const AWgDesc& desc)
{
    int32_t element = 0;
    for (int32_t index = 0; index < NbrFullScales; ++index) {
        const auto at = static_cast<size_t>(index);
        if (!m_availFS[at]) {
            m_offRange[at] = 0.0F;
            continue;
        }
        const int32_t code = desc.Get(AWgDesc::OffRange, std::min(element, NbrOffRangeElements - 1));
        m_offRange[at] = code >= 0 && code < NbrOffsetRanges
                             ? static_cast<float>(OffsetRangeVolts[static_cast<size_t>(code)])
                             : 0.0F;
        ++element;
    }
}

bool* AWgChannelSetupStd::FullScaleSetFor(int32_t coupling)
{
    return IsFiftyOhm(coupling) ? m_availFS50.data() : m_availFSInf.data();
}

double AWgChannelSetupStd::GetOffsetRange(int32_t index) const
{
    return index >= 0 && index < NbrFullScales ? static_cast<double>(m_offRange[static_cast<size_t>(index)])
                                               : 0.0;
}

void AWgChannelSetupStd::BackAnnotate()
{
    m_filter.BackAnnotate();
    m_coupling.BackAnnotate();
    m_fixScale.BackAnnotate();
    m_varGain.BackAnnotate();
    m_offset.BackAnnotate();
}

void AWgChannelSetupStd::SaveSetup()
{
    m_filter.SaveParam();
    m_coupling.SaveParam();
    m_fixScale.SaveParam();
    m_varGain.SaveParam();
    m_offset.SaveParam();
}

DDrStatus AWgChannelSetupStd::Update()
{
    m_filter.Update();
    m_coupling.Update();
    m_fixScale.SetAvailable(FullScaleSetFor(m_coupling.Get()));
    m_fixScale.Update();
    m_varGain.Update();
    const double range = GetOffsetRange(m_fixScale.Get());
    m_offset.SetLimits(-range, range);
    m_offset.Update();
    return DDrStatus();
}

double AWgChannelSetupStd::ConvertFullScaleToVolts(int32_t index) const
{
    return index >= 0 && index < NbrFullScales ? FullScaleVolts[static_cast<size_t>(index)] : 0.0;
}

// The enumeration's search over the whole table, available or not: it takes
// a value beyond the ends as the extreme entry, where a plain walk saw every
// distance round alike and kept the smallest full scale for an infinite one.
int32_t AWgChannelSetupStd::ConvertVoltsToFullScale(double volts) const
{
    return m_fixScale.FindClosestEnum(volts);
}

int32_t AWgChannelSetupStd::GetCoupling() const
{
    return m_coupling.Get();
}

int32_t AWgChannelSetupStd::GetFilter() const
{
    return m_filter.Get();
}

double AWgChannelSetupStd::GetFullScale() const
{
    return UTlFunc::ProductToNearest(ConvertFullScaleToVolts(m_fixScale.Get()), m_varGain.Get());
}

int32_t AWgChannelSetupStd::GetFixScale() const
{
    return m_fixScale.Get();
}

double AWgChannelSetupStd::GetOffset() const
{
    return m_offset.Get();
}

double AWgChannelSetupStd::GetVarGain() const
{
    return m_varGain.Get();
}

bool AWgChannelSetupStd::IsAvailableFScale(int32_t index) const
{
    return index >= 0 && index < NbrFullScales && m_availFS[static_cast<size_t>(index)];
}

DDrStatus AWgChannelSetupStd::SetCoupling(int32_t code)
{
    return m_coupling.Set(code, UTlAttrA::Consistency::SetOnly);
}

DDrStatus AWgChannelSetupStd::SetFilter(int32_t code)
{
    return m_filter.Set(code, UTlAttrA::Consistency::SetOnly);
}

DDrStatus AWgChannelSetupStd::SetFixScale(int32_t index)
{
    return m_fixScale.Set(index, UTlAttrA::Consistency::SetOnly);
}

DDrStatus AWgChannelSetupStd::SetFullScale(double volts)
{
    SetFixScale(ConvertVoltsToFullScale(volts));
    Update();
    // The gain, and the full scale read back from it, as to nearest: a
    // caller's rounding mode would move both by a unit of the last place.
    m_varGain.Set(UTlFunc::QuotientToNearest(volts, ConvertFullScaleToVolts(m_fixScale.Get())),
                  UTlAttrA::Consistency::SetOnly);
    return DDrStatus();
}

DDrStatus AWgChannelSetupStd::SetOffset(double volts)
{
    m_offset.Set(volts, UTlAttrA::Consistency::SetOnly);
    return DDrStatus();
}

int32_t AWgChannelSetupStd::NthAvailableFScale(int32_t k) const
{
    for (int32_t index = 0; index < NbrFullScales; ++index) {
        if (m_availFS[static_cast<size_t>(index)] && k-- == 0) {
            return index;
        }
    }
    return -1;
}

DDrStatus AWgChannelSetupStd::GetInfo(const char* request, void* result) const
{
    const bool fullScale = RequestStartsWith(request, FullScaleRequest);
    if (!fullScale && !RequestStartsWith(request, OffsetRangeRequest)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const char* rest = request + std::strlen(fullScale ? FullScaleRequest : OffsetRangeRequest);
    // Callers write the number after a blank ("ChVFSR 0"), as they do "#".
    while (*rest == ' ') {
        ++rest;
    }
    if (std::strchr(rest, '#') != nullptr) {
        std::memcpy(result, &m_nbrAvailFS, sizeof m_nbrAvailFS);
        return DDrStatus();
    }
    if (std::isdigit(static_cast<unsigned char>(*rest)) == 0) {
        return DDrStatus();
    }
    const long k = std::strtol(rest, nullptr, 10);
    const int32_t index = k < NbrFullScales ? NthAvailableFScale(static_cast<int32_t>(k)) : -1;
    if (index >= 0) {
        const double volts = fullScale ? ConvertFullScaleToVolts(index) : GetOffsetRange(index);
        std::memcpy(result, &volts, sizeof volts);
    }
    return DDrStatus();
}
