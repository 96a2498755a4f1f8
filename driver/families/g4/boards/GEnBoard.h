#pragma once

#include "TRcBoardGLT9066.h"
#include "TRcBoardGenerationA.h"
#include "TRcCal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GEnChannelCntrl;
class GEnCommonCntrl;
class GEnDesc;
class GEnTimebaseCntrl;
class GEnTimebaseSetup;
class TRcTOR866;

// The board of a third-generation waveform-generator module: the GLT9066
// board with one channel control per generator channel (each with its DAC
// and memory-controller chip), the common generation records, and the
// sequences that load, start, re-arm, check and stop generation, correct
// the DAC FIFOs and write waveform samples. As a calibratable part it runs
// the generator's DMY search.
class GEnBoard : public TRcBoardGLT9066, public TRcCal, public TRcBoardGenerationA
{
public:
    // What a start does: 0 loads, starts and checks; 1 only loads a changed
    // setup into a stopped generator and switches its clock on.
    enum GenStartType : int32_t
    {
        GenStartRun = 0,
        GenStartReload = 1,
    };

    // The channel records of the common control and the exerciser's table
    // serve no more.
    static constexpr int32_t MaxGenChannels = 4;
    // Bits of control register 13 that show a sequencer still running.
    static constexpr uint32_t RunningSequencerBits = 0xC000FF00u;
    static constexpr uint32_t MinStartSettlingUs = 50000;
    static constexpr int32_t MaxProcessingWaitMs = 10000;
    // The DAC sample delay every channel starts with.
    static constexpr uint8_t DefaultSampleDelay = 5;

    // Throws std::bad_cast when the device's descriptor is not a generator
    // descriptor.
    GEnBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);
    ~GEnBoard() override;

    static DDrBoard* Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    // Refuses a descriptor of more than four or of a negative number of
    // generator channels before it makes any part.
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    DDrStatus Clean_Child() override;
    using TRcBoardGLT9066::Init_Child;
    DDrStatus Init_Child(const TRcInstrSetup& setup, bool forceFpga) override;
    // Resets the generator section and its FPGAs, opening the device for
    // the while when it is closed.
    using TRcBoardGLT9066::Reset;
    DDrStatus Reset();
    DDrStatus ResetMemory(const TRcInstrSetup& setup) override;
    void AddChannels(ChannelsByNumber& byUserNbr, ChannelsByName& byName, BoardsByNumber& boards) override;
    int32_t GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                              void* out) override;
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t write, int32_t space, bool direct) override;

    // Generation. A start of type 1 neither starts nor checks; a start of
    // type 0 reports what its start and check lists met.
    DDrStatus GenerationStart(TRcInstrSetup& setup, TRcBoardConfA* conf, int32_t startType,
                              bool checkFifo) override;
    DDrStatus GenerationStop(const TRcInstrSetup& setup) override;
    // The module's answer and the status of its read: a read that failed
    // leaves the answer as it was.
    DDrStatus GenerationRunning(bool* running) override;
    // Moves a running generation to its next segment; a status code.
    int32_t GenerationForceTrigger();
    // Corrects the FIFO level of every DAC, aligning them when asked;
    // always 0.
    int32_t CheckDacFifo(bool autoAlign);
    // The samples go two a word to the channel's memory port; a status code.
    int32_t WriteWform(const TRcChanDesc& channel, int32_t offset, uint32_t nbrSamples,
                       const GEnTimebaseSetup& timebase, const int16_t* samples);
    // The time-out is clamped into 0 to 10000 ms; a status code.
    int32_t WaitForProcessingEnd(int32_t timeoutMs);

    DDrStatus ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup) override;
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, TRcInstrSetup& setup,
                                         TRcBoardConfA* conf) override;
    DDrStatus ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup) override;
    DDrStatus ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup) override;

    // Look-ups. No range check: the caller passes 0 to count - 1.
    GEnChannelCntrl* GetChannelControl(int32_t index) const { return m_channels[index].get(); }
    // The index is clamped into the descriptor's generator channels.
    const TRcChanDesc* GetGenChanDesc(int32_t index) const;
    int32_t GetNbrOfGenChannels() const { return m_nbrGenChannels; }
    GEnCaliber* Caliber() const { return &GetCaliber(); }
    const GEnDesc& GetGEnDesc() const { return *m_genDesc; }
    GEnCommonCntrl* GetCommonCntrl() const { return m_common.get(); }
    GEnTimebaseCntrl* GetGEnTimebaseCntrl() const { return m_genTimebase; }
    TRcTOR866* GetMemoryController(int32_t index) const;
    // Item 3 is the generator section's version; the others the board's.
    DDrStatus GetVersion(int32_t item, int32_t* out);

    // The calibratable part.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& seqSetup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& seqSetup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // The FIFO correction written for a level read from a DAC (0-7); levels
    // 3 and 4 need none.
    static uint32_t FifoCorrection(uint32_t level);

private:
    void SetChannelDefaults(GEnCaliber& caliber) const;

    int32_t m_nbrGenChannels = 0;
    const GEnDesc* m_genDesc = nullptr;
    std::unique_ptr<TRcTOR866> m_tor0;
    std::unique_ptr<TRcTOR866> m_tor1;
    std::unique_ptr<GEnCommonCntrl> m_common;
    std::vector<std::unique_ptr<GEnChannelCntrl>> m_channels;
    GEnTimebaseCntrl* m_genTimebase = nullptr;
    UTlLogFile* m_logFile = nullptr;
    // The worst status of the writes the last generation setup made at once
    // (the standard waveform, the memory controllers' segments).
    DDrStatus m_setupWrites;
};
