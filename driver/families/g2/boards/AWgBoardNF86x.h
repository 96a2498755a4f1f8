#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TRcBoardKX823.h"
#include "UTlStamp.h"

class AWgCalibratorStd;
class AWgChannelCntrlStd;
class AWgChannelSetupA;
class AWgChannelSetupStd;
class AWgCommonCntrlStd;
class AWgDesc;
class AWgSupportCntrlStd;
class AWgTimebaseCntrlStd;
class AWgTimebaseSetupStd;
class AWgTriggerCntrlStd;
class AWgTriggerSetupStd;
class DDrInstrMutex;

// The board of a second-generation generator module (NF866, NF863): the
// KX823 board's digitizer side with the generator's setups and controls,
// the loading of the generator lists, waveform writes into the generator
// memory, start, stop, status and forced trigger of the generation, the
// logic devices, the temperature search and the generator's information
// keys. User channels 1 to n are internal channels n - 1 to 0.
class AWgBoardNF86x : public TRcBoardKX823
{
public:
    static constexpr int32_t MaxWaitMs = 10000;
    static constexpr uint32_t WaitTimeoutBit = 0x8000;
    static constexpr uint32_t WaitOverloadBits = 0x1F0000;
    static constexpr uint32_t TemperatureAboveBit = 0x200000;
    static constexpr uint32_t TemperatureWindowBit = 0x400000;
    static constexpr size_t KeyLimit = 256;
    static constexpr int32_t TemperatureSettling = 100;

    AWgBoardNF86x(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~AWgBoardNF86x() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    DDrStatus Clean_Child() override;
    // Refuses a module whose descriptor is not a generator's or names no
    // channel or DAC before it makes any part.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    using TRcBoardKX823::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool flag) override;
    DDrStatus Calibrate(const TRcCalFlags& flags, const DDrInstrOptions& options, TRcBoardConfA* conf,
                        bool& changed) override;
    int32_t GetNbrOfChannels() const override;

    virtual void BackAnnotate();
    virtual DDrStatus Update();
    virtual void SaveSetup();
    using TRcBoardKX823::LogicDeviceIO;
    virtual DDrStatus LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* values,
                                    int32_t readWrite, int32_t flags, bool internal);

    void SetDirty();
    // The internal channel of a user channel; a channel outside 1 to n is
    // the first user channel's.
    int32_t InternalChannel(int32_t userChannel) const;
    AWgChannelSetupA* GetSetupOfChannel(int32_t userChannel) const;
    int32_t GetNbrDACBits(int32_t userChannel) const;

    bool GenerationRunning();
    DDrStatus GenerationStart();
    DDrStatus GenerationStop();
    DDrStatus GenerationForceTrigger();
    // Gives the instrument's API lock up for the wait.
    DDrStatus WaitForGenerationEnd(DDrInstrMutex& lock, int32_t timeoutMs);
    int32_t GetNbrGeneratedSegments() const;
    // The samples are 8 bits (read type 0) one a byte; the read type must
    // fit the channel's DAC width.
    DDrStatus WriteWform(int32_t userChannel, int32_t segment, int64_t nbrSamples, int32_t readType,
                         const void* samples);
    // The modules have no sequencer memory to take a sequence: the arguments
    // are not read and nothing is written.
    DDrStatus WriteSequence(int32_t userChannel, const std::array<int32_t, 6>& numbers, int32_t readType,
                            int64_t count, const void* data);
    // Writes the samples four a word (up to 8 bits) or two a word, reading
    // only the samples given.
    DDrStatus WriteArray(int32_t channel, int32_t segment, int64_t offset, int64_t nbrSamples, int32_t bits,
                         const void* samples);
    // The largest number of samples a segment of the current memory setup
    // holds.
    int64_t GetSegmentCapacity() const;

    DDrStatus Reset();
    using TRcBoardKX823::ConfigLogicDevice;
    DDrStatus ConfigLogicDevice(const char* device, const char* file, int32_t modifier);
    DDrStatus SetTemperatureThreshold(double threshold);
    // The temperature in threshold steps, or the error of a threshold or
    // status request the module did not answer.
    DDrStatus GetTemperature(int32_t& temperature);
    DDrStatus GetVersion(int32_t item, int32_t* version);
    DDrStatus GetGenInstrumentInfo(const char* key, void* result);

    const AWgDesc* GetAWgDesc() const { return m_desc; }
    AWgCalibratorStd* GetCalibrator() const { return m_calibrator.get(); }
    AWgCommonCntrlStd* GetCommonCntrl() const { return m_common.get(); }
    AWgChannelCntrlStd* GetGenChannelCntrl(int32_t internal) const;
    AWgSupportCntrlStd* GetGenSupportCntrl() const { return m_support.get(); }
    AWgTimebaseCntrlStd* GetGenTimebaseCntrl() const { return m_timebaseCntrl.get(); }
    AWgTriggerCntrlStd* GetGenTriggerCntrl() const { return m_triggerCntrl.get(); }
    AWgTimebaseSetupStd* GetGenTimebaseSetup() const { return m_timebaseSetup.get(); }
    AWgTriggerSetupStd* GetGenTriggerSetup() const { return m_triggerSetup.get(); }
    bool IsRunningFlagSet() const { return m_running; }
    bool IsStoppedFlagSet() const { return m_stopped; }

private:
    // The settling time in microseconds, or the error of a load.
    DDrStatus GenPreStart(int32_t& settling);
    void CleanGeneratorParts();
    // Sets the threshold and reads the module's interrupt status word.
    DDrStatus LoadThresholdAndReadStatus(double threshold, uint32_t& word);
    DDrStatus ReadTemperatureAbove(int32_t threshold, uint32_t bit, bool& above);

    const AWgDesc* m_desc;
    bool m_running = false;
    bool m_stopped = false;
    // Counts the generations begun, so that a wait tells the end of the
    // generation it waited for from one started while it waited.
    uint32_t m_generationsBegun = 0;
    std::unique_ptr<AWgCalibratorStd> m_calibrator;
    std::unique_ptr<AWgCommonCntrlStd> m_common;
    std::vector<std::unique_ptr<AWgChannelCntrlStd>> m_channelCntrls;
    std::vector<std::unique_ptr<AWgChannelSetupStd>> m_channelSetups;
    std::unique_ptr<AWgSupportCntrlStd> m_support;
    std::unique_ptr<AWgTimebaseCntrlStd> m_timebaseCntrl;
    std::unique_ptr<AWgTimebaseSetupStd> m_timebaseSetup;
    std::unique_ptr<AWgTriggerCntrlStd> m_triggerCntrl;
    std::unique_ptr<AWgTriggerSetupStd> m_triggerSetup;
    UTlStamp m_setupStamp;
    UTlStamp m_loadStamp;
};
