#pragma once

#include <array>
#include <cstdint>

#include "TRcInstrKX823.h"

class AWgBoardNF86x;
class AWgChannelSetupA;
class AWgTimebaseSetupStd;
class AWgTriggerSetupStd;
class UTlSetupBase;

// The instrument of a second-generation generator (NF866, NF863): the KX823
// digitizer instrument bound to its generator board, to which it forwards
// the generator operations, joining the board's setups to the digitizer
// level's update, save, back-annotation, initialisation and keys.
class AWgInstr : public TRcInstrKX823
{
public:
    // The start mode of the acquisition that runs beside a generation: the
    // one start mode a running generation lets through.
    static constexpr int32_t GenerationAcqStartMode = 256;

    explicit AWgInstr(const DDrInstrId& identifier);
    ~AWgInstr() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    DDrStatus MvDrv_configLogicDevice(char* device, char* file, int32_t modifier) override;
    DDrStatus MvDrv_getInstrumentInfo(const char* query, void* result) override;
    int32_t MvDrv_getNumberOfChannels() const override;
    DDrStatus MvDrv_getVersion(int32_t item, int32_t* version) const override;
    DDrStatus MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                  int32_t readWrite, int32_t modifier, bool internal) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    HW_Control* GetHW_Control() override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    DDrStatus Reset() override;
    DDrStatus GenerationRunning(bool* running) override;

    DDrStatus GenerationForceTrigger();
    DDrStatus GenerationStart();
    DDrStatus GenerationStop();
    int32_t GetNbrGeneratedSegments() const;
    int32_t GetNbrDACBits(int32_t channel) const;
    AWgChannelSetupA* GetSetupOfChannel(int32_t channel) const;
    UTlSetupBase* GetSetupOfSupport() const { return nullptr; }
    AWgTimebaseSetupStd* GetSetupOfTimebase() const;
    AWgTriggerSetupStd* GetSetupOfTrigger() const;
    DDrStatus PowerDevice(bool on);
    DDrStatus SetTemperatureThreshold(double threshold);
    DDrStatus WaitForGenerationEnd(int32_t timeoutMs);
    DDrStatus WriteSequence(int32_t channel, const std::array<int32_t, 6>& numbers, int32_t readType,
                            int64_t count, const void* data);
    DDrStatus WriteWform(int32_t channel, int32_t segment, int64_t nbrSamples, int32_t readType,
                         const void* samples);

    AWgBoardNF86x* GetGenBoard() const { return m_board; }
    // The largest number of samples a segment holds.
    int64_t GetSegmentCapacity() const;

private:
    AWgBoardNF86x* m_board = nullptr;
};
