#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "AWgCalibratorA.h"

class AWgBoardNF86x;
class AWgChannelSetupA;
class AWgChannelSetupStd;
class AWgTimebaseSetupStd;
class AWgTriggerSetupStd;
class DDrStatus;

// The output calibration of the NF866 and NF863: for every channel, every
// available full scale and every calibration rate it generates constant
// levels with private setups, reads them back through the channel's
// calibration ADC and corrects the offset and gain codes of the channel
// control's entries until the reading agrees.
class AWgCalibratorStd : public AWgCalibratorA
{
public:
    static constexpr int32_t MaxRates = 10;
    static constexpr int32_t DefaultRate = 105;
    static constexpr int32_t DacSpan = 256;
    static constexpr double AdcCountsPerVolt = 2000.0;
    static constexpr int32_t LevelSamples = 10032;
    static constexpr size_t LevelBufferBytes = 10064;
    static constexpr int32_t CalibrationSamples = 10000;
    static constexpr int32_t Passes = 10;
    static constexpr int32_t Readings = 100;
    static constexpr int32_t DeadReading = 1023;
    static constexpr double OffsetBound = 2.0;
    static constexpr double GainBound = 0.01;

    // The second argument is not used.
    AWgCalibratorStd(AWgBoardNF86x& board, const int32_t* unused);
    ~AWgCalibratorStd() override;

    DDrStatus Calibrate() override;
    int32_t GetVertCalibrationIndex(int32_t unused, int32_t coupling, int32_t fullScale,
                                    int32_t rateCode) const override;

    int32_t GetIndexFromMasterGenRate(int32_t code) const;
    int32_t GetMasterGenRateFromIndex(int32_t position) const;
    DDrStatus CalibrateAllOffsets(int32_t channel);
    DDrStatus CalibrateAllFixedGains(int32_t channel);
    DDrStatus CalibrateOffset(int32_t channel, int32_t position, int32_t fullScale);
    DDrStatus CalibrateFixedGain(int32_t channel, int32_t position, int32_t fullScale);
    DDrStatus GenerateLevel(int32_t channel, int32_t code);
    // Generates the level, reads it back and stops it again.
    DDrStatus MeasureLevel(int32_t channel, int32_t code, std::optional<double>& level);
    // The mean of the readings that are not dead; none when every one is.
    DDrStatus ReadOutputLevel(int32_t channel, std::optional<double>& level);
    DDrStatus GenerationStop();

    int32_t GetNbrRates() const { return m_nbrRates; }
    AWgChannelSetupStd& GetChannelSetup(int32_t channel) const;
    AWgTimebaseSetupStd& GetTimebaseSetup() const { return *m_timebase; }

private:
    using Pass = DDrStatus (AWgCalibratorStd::*)(int32_t channel, int32_t position, int32_t fullScale);

    DDrStatus CalibrateAll(int32_t channel, Pass pass);
    // Sets the rate and the full scale; false when the channel ends at
    // "AC50", which is not calibrated.
    bool PrepareSetups(int32_t channel, int32_t position, int32_t fullScale);
    std::vector<AWgChannelSetupA*> ChannelSetups() const;

    AWgBoardNF86x& m_board;
    int32_t m_nbrChannels;
    int32_t m_nbrBits = 8;
    int32_t m_nbrDACs;
    int32_t m_nbrDacRates;
    int32_t m_nbrRates = 0;
    std::array<int32_t, MaxRates> m_rates{};
    std::vector<std::unique_ptr<AWgChannelSetupStd>> m_channels;
    std::unique_ptr<AWgTriggerSetupStd> m_trigger;
    std::unique_ptr<AWgTimebaseSetupStd> m_timebase;
    std::vector<uint8_t> m_levelBuffer;
};
