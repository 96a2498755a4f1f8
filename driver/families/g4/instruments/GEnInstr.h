#pragma once

#include "TRcInstrGLT9066.h"
#include "UTlAttrLong.h"
#include "UTlStamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GEnBoard;
class GEnChannelSetup;
class GEnInstrAcq;
class GEnTimebaseSetup;
class TRcChanDesc;
class TRcTriggerSetup;

// The instrument of a third-generation waveform generator: the GLT9066
// digitizer instrument with generation on top. The generation engine
// starts, stops and re-arms the generator board; the setups of the
// generator live in the instrument's current setup. In the dual-tone FPGA
// modes every generator channel takes the interpolation of the first one.
// Read-only attributes "GenChannelCount" (the generator channels) and
// "ISREPEATER" (1 when the instrument both digitizes and generates).
class GEnInstr : public TRcInstrGLT9066
{
public:
    // The arbitrary-waveform limits reported to clients.
    static constexpr int32_t MaxNbrWaveforms = 1;
    static constexpr int32_t WaveformQuantum = 8;
    static constexpr int32_t MinWaveformSize = 24;
    static constexpr int32_t MaxWaveformSize = 130944;
    // The only waveform there is.
    static constexpr int32_t WaveformHandle = 1;
    // Full scale of a 16-bit sample.
    static constexpr double SampleFullScale = 32767.0;

    explicit GEnInstr(const DDrInstrId& identifier);
    ~GEnInstr() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    // Generation.
    virtual DDrStatus ConfigStandardFunction(const TRcChanDesc& channel, int32_t waveform, double amplitude,
                                             double offset, double frequency, double startPhase);
    virtual DDrStatus GenerationForceTrigger();
    virtual DDrStatus GenerationStart();
    virtual DDrStatus GenerationStop();
    virtual DDrStatus PowerDevice(bool on);
    // Gives the API lock up while the board waits.
    virtual DDrStatus WaitForProcessingEnd(int32_t timeoutMs);
    virtual DDrStatus ClearArbWaveform(int32_t handle);
    // Gain and offset are not used: the channel's "chArbGain" and
    // "chArbOffset" attributes hold them.
    virtual DDrStatus ConfigureArbWaveform(const TRcChanDesc& channel, int32_t handle, double gain,
                                           double offset);
    virtual DDrStatus ConfigureSampleRate(double rate);
    // Converts the samples to 16 bits (times 32767, truncated), pads them
    // with zeros to a multiple of 8 and writes them to every generator
    // channel. A size outside 24 to 130944 is VI_ERROR_PARAMETER2, no data
    // or a NaN sample VI_ERROR_PARAMETER3; then nothing is written. The
    // worst write status is returned; the handle only on success.
    virtual DDrStatus CreateArbWaveform(int32_t size, const double* data, int32_t* handle);
    virtual DDrStatus QueryArbWfmCapabilities(int32_t* maxNbrWaveforms, int32_t* quantum, int32_t* minSize,
                                              int32_t* maxSize);
    virtual DDrStatus WriteWform(const TRcChanDesc& channel, int32_t offset, uint32_t count,
                                 const int16_t* samples);

    DDrStatus Update() override;
    DDrStatus MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags) override;
    int32_t MvDrv_getNumberOfChannels() const override;
    DDrStatus MvDrv_getVersion(int32_t item, int32_t* version) const override;
    DDrStatus MvDrv_resetMemory() override;
    DDrStatus MvDrv_setLEDColor(int32_t colour) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus PowerDevice_Child(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap) override;
    DDrStatus MvDrv_resumeControl() override;
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus LoadSetupNow() override;

    // The settings of the current setup.
    GEnTimebaseSetup* GetSetupOfTimebase() const;
    TRcTriggerSetup* GetSetupOfTrigger() const;
    // The generator setup of a user channel; a negative number without a
    // generator channel names a trigger channel.
    GEnChannelSetup* GetSetupOfChannel(int32_t number) const;
    // 0 without a generator board.
    int32_t GetNbrOfGenChannels() const;
    GEnBoard* GetGenBoard() const { return m_board; }

protected:
    // The load writes the standard function's waveform to the generator
    // memory as a start does.
    DDrStatus MezzIOGenerationLoad(TRcBoardGenerationA& generation, TRcInstrSetup& setup) override;

private:
    bool IsGenerating();
    // Writes the samples to every generator channel; the worst status.
    DDrStatus WriteArbSamples(const std::vector<int16_t>& samples);
    // A start in the arbitrary mode writes the created waveform again when
    // something else wrote the generator memory since.
    DDrStatus RestoreArbWaveform();
    // Noted before the memory is written: a write that an exception (out of
    // memory) cuts short may have written part of it.
    void ArbMemoryWrittenOver();

    GEnBoard* m_board = nullptr;
    std::unique_ptr<GEnInstrAcq> m_engine;
    UTlAttrLong m_attrGenChanCount;
    UTlAttrLong m_attrIsRepeater;
    // The created waveform, kept while it is the one the client has: the
    // standard function and the calibration write the same memory.
    std::vector<int16_t> m_arbSamples;
    bool m_arbWrittenOver = false;
    // The user setup's change stamp as the last generation start left it:
    // that mark asks the next acquisition for a full load and changed no
    // setting.
    std::optional<UTlStamp> m_startMark;
};
