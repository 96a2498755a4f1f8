#pragma once

#include <array>
#include <cstdint>

#include "AWgChannelSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"

class AWgDesc;

// The vertical setup of one NF866 or NF863 channel. The descriptor gives the
// couplings, the full scales of the 50-ohm and of the other couplings, the
// variable gain's range and the offset range of each full scale. A setup
// with the calibration flag codes the output front end off.
class AWgChannelSetupStd : public AWgChannelSetupA
{
public:
    static constexpr int32_t NbrOffsetRanges = 46;
    static const std::array<double, NbrFullScales> FullScaleVolts;
    static const std::array<double, NbrOffsetRanges> OffsetRangeVolts;

    AWgChannelSetupStd(const AWgDesc& desc, int32_t channel);
    ~AWgChannelSetupStd() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    double ConvertFullScaleToVolts(int32_t index) const override;
    int32_t ConvertVoltsToFullScale(double volts) const override;
    int32_t GetCoupling() const override;
    int32_t GetFilter() const override;
    double GetFullScale() const override;
    int32_t GetFixScale() const override;
    DDrStatus GetInfo(const char* request, void* result) const override;
    int32_t GetNbrOfBits() const override { return m_nbrBits; }
    int32_t GetNbrOfDACsPerChannel() const override { return m_nbrDACs; }
    double GetOffset() const override;
    double GetVarGain() const override;
    bool IsAvailableFScale(int32_t index) const override;
    DDrStatus SetCoupling(int32_t code) override;
    DDrStatus SetFilter(int32_t code) override;
    DDrStatus SetFullScale(double volts) override;
    DDrStatus SetFixScale(int32_t index) override;
    DDrStatus SetOffset(double volts) override;

    int32_t GetChannel() const { return m_channel; }
    bool GetCalibration() const { return m_calibration; }
    void SetCalibration(bool calibration) { m_calibration = calibration; }
    double GetOffsetRange(int32_t index) const;
    int32_t GetNbrAvailableFScales() const { return m_nbrAvailFS; }
    int32_t GetMinFullScale() const { return m_minFS; }
    int32_t GetMaxFullScale() const { return m_maxFS; }

private:
    void BuildFullScaleSets(const AWgDesc& desc);
    void BuildOffsetRanges(const AWgDesc& desc);
    bool* FullScaleSetFor(int32_t coupling);
    // The index of the k-th full scale available in either set, or -1.
    int32_t NthAvailableFScale(int32_t k) const;

    int8_t m_feType;
    int8_t m_genType;
    int32_t m_channel;
    int8_t m_minFS = 0;
    int8_t m_maxFS = 0;
    bool m_calibration = false;
    UTlAttrCoherentEnum m_filter;
    UTlAttrCoherentEnum m_coupling;
    UTlAttrCoherentEnum m_fixScale;
    UTlAttrCoherentDouble m_varGain;
    UTlAttrCoherentDouble m_offset;
    std::array<bool, 1> m_availFilter{true};
    std::array<bool, NbrCouplings> m_availCoupling{};
    std::array<bool, NbrFullScales> m_availFS50{};
    std::array<bool, NbrFullScales> m_availFSInf{};
    std::array<bool, NbrFullScales> m_availFS{};
    std::array<float, NbrFullScales> m_offRange{};
    int32_t m_nbrAvailFS = 0;
    int32_t m_nbrBits;
    int32_t m_nbrDACs;
};
