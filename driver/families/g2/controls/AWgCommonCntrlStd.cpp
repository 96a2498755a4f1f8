#include "AWgCommonCntrlStd.h"

#include "AWgDesc.h"
#include "AWgTimebaseSetupStd.h"

#include <algorithm>

namespace {

constexpr int64_t LargeMemorySamples = 131072;
constexpr int32_t SegmentCodeMask = 0x1FFF;

using Row = AWgCommonCntrlStd::ClockRow;

constexpr Row Unclocked{-1, 0, 0, 0, 0, 0, 1};

} // namespace

const std::array<Row, AWgCommonCntrlStd::NbrTableRows> AWgCommonCntrlStd::OwnVcoTable = {{
    {0, 1, 0, 3, 125, 0, 1},
    {0, 1, 0, 3, 100, 0, 1},
    {1, 1, 0, 3, 100, 0, 1},
    {0, 1, 0, 3, 50, 0, 1},
    {1, 1, 0, 3, 50, 0, 1},
    {0, 1, 0, 3, 25, 0, 1},
    {1, 1, 0, 3, 25, 0, 1},
    {0, 1, 0, 2, 25, 0, 1},
    {0, 1, 0, 3, 10, 0, 1},
    {1, 1, 0, 3, 10, 0, 1},
    {0, 1, 0, 3, 5, 0, 1},
    {1, 1, 0, 3, 5, 0, 1},
    {0, 1, 0, 2, 5, 0, 1},
    {1, 1, 0, 2, 5, 0, 1},
    {0, 1, 0, 2, 2, 0, 1},
    {0, 1, 0, 2, 2, 0, 1},
    {1, 1, 0, 2, 2, 0, 1},
    {0, 1, 0, 1, 0, 0, 1},
    {1, 1, 0, 1, 0, 0, 1},
    {0, 1, 0, 0, 0, 0, 1},
    {1, 1, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 1},
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
}};

const std::array<Row, AWgCommonCntrlStd::NbrTableRows> AWgCommonCntrlStd::ExternalVcoTable = {{
    {0, 1, 0, 1, 250, 0, 1},
    {0, 1, 0, 1, 200, 0, 1},
    {0, 1, 0, 1, 160, 0, 1},
    {0, 1, 0, 1, 200, 0, 1},
    {0, 1, 0, 1, 160, 0, 1},
    {0, 1, 0, 1, 100, 0, 1},
    {0, 1, 0, 1, 80, 0, 1},
    {0, 1, 0, 1, 50, 0, 1},
    {0, 1, 0, 1, 40, 0, 1},
    {0, 1, 0, 1, 32, 0, 1},
    {0, 1, 0, 1, 20, 0, 1},
    {0, 1, 0, 1, 16, 0, 1},
    {0, 1, 0, 1, 10, 0, 1},
    {0, 1, 0, 1, 8, 0, 1},
    {0, 1, 0, 2, 10, 0, 1},
    {0, 1, 0, 1, 4, 0, 1},
    {1, 1, 0, 1, 4, 0, 1},
    {0, 1, 0, 2, 4, 0, 1},
    {1, 1, 0, 2, 4, 0, 1},
    {0, 1, 0, 2, 2, 0, 1},
    {1, 1, 0, 2, 2, 0, 1},
    {0, 1, 0, 3, 0, 0, 1},
    {1, 1, 0, 3, 0, 0, 1},
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
    Unclocked,
}};

bool AWgCommonCntrlStd::HasLargeMemory(const AWgDesc& desc)
{
    return desc.Get(AWgDesc::Memory) / std::max(desc.Get(AWgDesc::NDACsCh), 1) > LargeMemorySamples;
}

AWgCommonCntrlStd::AWgCommonCntrlStd(const AWgDesc& desc)
    : m_largeMemory(HasLargeMemory(desc)), m_ownVco(desc.Get(AWgDesc::OwnVCO) != 0),
      m_nbrDacRates(desc.Get(AWgDesc::NbrDacGR)), m_nbrDACs(desc.Get(AWgDesc::NDACsCh))
{
    for (int32_t index = 0; index < NbrDacRates; ++index) {
        m_dacRates[static_cast<size_t>(index)] = desc.Get(AWgDesc::DacGR, index);
    }
}

AWgCommonCntrlStd::~AWgCommonCntrlStd() = default;

int32_t AWgCommonCntrlStd::GetDacRate(int32_t index) const
{
    return index >= 0 && index < NbrDacRates ? m_dacRates[static_cast<size_t>(index)] : 0;
}

void AWgCommonCntrlStd::TakeRow(const ClockRow& row)
{
    m_clockPath = row.clockPath;
    m_clockSelect = row.clockSelect;
    m_thirdCode = row.thirdCode;
    m_dividerBSelect = row.dividerBSelect;
    m_dividerA = row.dividerA;
    m_prescaler = row.prescaler;
    m_lastCode = row.lastCode;
}

void AWgCommonCntrlStd::PrepareBoardConf(const AWgTimebaseSetupStd& timebase)
{
    m_clockState1 = timebase.GetClockState() == AWgTimebaseSetupA::ClockExternal1;
    m_dacMultiplicity = timebase.GetCombineFactor() * m_nbrDACs;

    int32_t offset = 0;
    int32_t folds = 0;
    if (!m_clockState1) {
        // A rate slower than code 83 folds onto the decade 83 to 89.
        offset = timebase.GetGenRate() - FirstTableRate;
        while (offset < 0) {
            offset += 7;
            ++folds;
        }
        offset = std::min(offset, NbrTableRows - 1);
    }
    if (m_clockState1) {
        TakeRow(ClockState1Row);
    } else {
        TakeRow((m_ownVco ? OwnVcoTable : ExternalVcoTable)[static_cast<size_t>(offset)]);
    }
    if (folds > 0) {
        m_dividerBSelect = 0;
        m_prescaler = 96 + (1 << folds);
    }

    m_genMode = timebase.GetGenMode();
    m_segmentCode = (timebase.RealNbrSegments() - 1) & SegmentCodeMask;
    int64_t realSamples = 0;
    timebase.RealNbrSamples(timebase.GetNomSamples(), m_waveformGroups, realSamples);
    m_waveformGroups2 = m_waveformGroups;
    m_constant = 1;
    m_genGroup = timebase.GetGenGroup();

    switch (m_clockPath) {
    case 1:
        m_calibrationRate = m_clockSelect != 0 ? 103 : 105;
        break;
    case 3:
        m_calibrationRate = 103;
        break;
    case 0:
        m_calibrationRate = m_clockSelect != 0 ? 102 : 104;
        break;
    default:
        m_calibrationRate = 105;
        break;
    }
    m_dacRatePosition = -1;
    const int32_t searched = std::min(m_nbrDacRates, NbrDacRates);
    for (int32_t index = 0; index < searched; ++index) {
        if (m_dacRates[static_cast<size_t>(index)] == m_calibrationRate) {
            m_dacRatePosition = index;
            break;
        }
    }
}
