#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AWgChannelCal.h"
#include "AWgChannelCntrlA.h"
#include "AWgChannelRegistersStd.h"

class AWgDesc;
class AWgTOR366;

// The channel control of the NF866 and NF863: the channel's registers, its
// calibration entries (offset and gain codes per full scale and rate, in
// memory only) and the memory controllers of its DACs.
class AWgChannelCntrlStd : public AWgChannelCntrlA, private AWgChannelRegistersStd
{
public:
    static constexpr uint32_t OutputOnBit = 0x10000;
    static constexpr int32_t DacShift = 20;
    static constexpr int32_t DacSpan = 256;
    static constexpr int32_t SwitchSettling = 100000;
    static constexpr int32_t DacSettling = 100;

    AWgChannelCntrlStd(const AWgDesc& desc, HW_Control& control, const AWgCalibratorA& calibrator,
                       int32_t channel);
    ~AWgChannelCntrlStd() override;

    void AddToLoadLists(HW_Control& control) override;
    int32_t ConfigureForNewSetup(const AWgChannelSetupA& channel, const AWgTimebaseSetupA& timebase,
                                 const AWgCommonCntrlStd& boardConf,
                                 const AWgCalibratorA& calibrator) override;
    void ConfigureForSetupReload() override;
    void CorrectFixGain(int32_t entry, double ratio) override;
    void CorrectOffset(int32_t entry, int32_t fullScale, double level) override;
    void ForcedTriggerSet() override;
    int32_t GetDataDestinationPattern() const override { return 0; }
    int32_t GetFormattedPortAddress() const override { return 0; }
    uint32_t PrepareForDataWrite(int32_t segment, int64_t address) override;
    int32_t ReadNbrGeneratedSegments(bool running, bool stopped) const override;
    int32_t ReadOutputLevel() const override;

    int32_t GetChannel() const { return m_channel; }
    int32_t GetNbrDACs() const { return m_nbrDACs; }
    int32_t GetNbrCalEntries() const { return static_cast<int32_t>(m_entries.size()); }
    // Null outside the entries.
    const AWgChannelCal* GetEntry(int32_t entry) const;
    AWgChannelCal* GetEntry(int32_t entry);
    AWgTOR366& GetMemoryCntrl(int32_t dac) const { return *m_memories.at(static_cast<size_t>(dac)); }

private:
    int32_t m_channel;
    int8_t m_feType;
    int8_t m_genType;
    int32_t m_nbrDACs;
    std::vector<AWgChannelCal> m_entries;
    std::vector<std::unique_ptr<AWgTOR366>> m_memories;
    // Until a front-end word is coded the output is where the board's
    // reset put it; once one is, a list that failed may have left it
    // anywhere.
    bool m_frontendCoded = false;
};
