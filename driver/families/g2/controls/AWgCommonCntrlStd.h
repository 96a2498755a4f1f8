#pragma once

#include <array>
#include <cstdint>

#include "AWgCommonCntrlA.h"

class AWgDesc;

// The board configuration record of the NF866 and NF863: clock path,
// frequency dividers, memory geometry and calibration rate of the applied
// timebase, which the timebase control, the channel controls and the memory
// controllers code into registers.
class AWgCommonCntrlStd : public AWgCommonCntrlA
{
public:
    // Clock path, clock select, third code, divider-B select, divider-A
    // value, prescaler code, last code.
    struct ClockRow
    {
        int8_t clockPath;
        int8_t clockSelect;
        int8_t thirdCode;
        int8_t dividerBSelect;
        int32_t dividerA;
        int8_t prescaler;
        int8_t lastCode;
    };

    static constexpr int32_t FirstTableRate = 83;
    static constexpr int32_t NbrTableRows = 30;
    static constexpr int32_t NbrDacRates = 4;
    static constexpr ClockRow ClockState1Row{3, 0, 0, 3, 0, 0, 1};
    // Rows for the rate codes 83 to 112.
    static const std::array<ClockRow, NbrTableRows> OwnVcoTable;
    static const std::array<ClockRow, NbrTableRows> ExternalVcoTable;

    // More than 131072 samples a DAC: the memory controllers address their
    // memory in the large-memory mode, in data writes as in generation.
    static bool HasLargeMemory(const AWgDesc& desc);

    explicit AWgCommonCntrlStd(const AWgDesc& desc);
    ~AWgCommonCntrlStd() override;

    // A rate code above 112 has no row of its own: it takes that of the
    // codes 106 to 112, which the hardware does not clock.
    void PrepareBoardConf(const AWgTimebaseSetupStd& timebase) override;

    bool GetLargeMemory() const { return m_largeMemory; }
    bool GetClockState1() const { return m_clockState1; }
    bool GetOwnVco() const { return m_ownVco; }
    int32_t GetClockPath() const { return m_clockPath; }
    int32_t GetClockSelect() const { return m_clockSelect; }
    int32_t GetThirdCode() const { return m_thirdCode; }
    int32_t GetDividerBSelect() const { return m_dividerBSelect; }
    int32_t GetDividerA() const { return m_dividerA; }
    int32_t GetPrescaler() const { return m_prescaler; }
    int32_t GetSegmentCode() const { return m_segmentCode; }
    int64_t GetWaveformGroups() const { return m_waveformGroups; }
    int64_t GetWaveformGroups2() const { return m_waveformGroups2; }
    int32_t GetConstant() const { return m_constant; }
    int32_t GetLastCode() const { return m_lastCode; }
    int32_t GetDacMultiplicity() const { return m_dacMultiplicity; }
    int32_t GetGenGroup() const { return m_genGroup; }
    int32_t GetGenMode() const { return m_genMode; }
    int32_t GetNbrDacRates() const { return m_nbrDacRates; }
    int32_t GetDacRatePosition() const { return m_dacRatePosition; }
    int32_t GetCalibrationRate() const { return m_calibrationRate; }
    int32_t GetNbrDACsPerChannel() const { return m_nbrDACs; }
    int32_t GetDacRate(int32_t index) const;

private:
    void TakeRow(const ClockRow& row);

    bool m_largeMemory;
    bool m_clockState1 = false;
    bool m_ownVco;
    int32_t m_clockPath = 0;
    int32_t m_clockSelect = 0;
    int32_t m_thirdCode = 0;
    int32_t m_dividerBSelect = 0;
    int32_t m_dividerA = 0;
    int32_t m_prescaler = 0;
    int32_t m_segmentCode = 0;
    int64_t m_waveformGroups = 0;
    int64_t m_waveformGroups2 = 0;
    int32_t m_constant = 1;
    int32_t m_lastCode = 0;
    int32_t m_dacMultiplicity = 1;
    int32_t m_genGroup = 1;
    int32_t m_genMode = 0;
    int32_t m_nbrDacRates;
    int32_t m_dacRatePosition = -1;
    int32_t m_calibrationRate = 0;
    int32_t m_nbrDACs;
    std::array<int32_t, NbrDacRates> m_dacRates{};
};
