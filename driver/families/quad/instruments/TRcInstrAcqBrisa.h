#pragma once

#include <array>
#include <cstdint>

#include "TRcInstrAcq.h"

class TRcBoardBrisa;
class TRcChanDesc;
struct TRcChanConf;

// The acquisition engine of the Brisa instrument: loads the setup into the
// slaves and then the master, starts, polls, waits for, triggers and stops
// the acquisition on the boards' shared steps. A start after a full load
// that re-adjusted the master's capture is left to AfterStart: it measures
// where the trigger falls in the data, on the calibration setup borrowed
// for it, stores the difference in the board configuration and then
// starts the user setup. A stop that never ends resets the boards.
class TRcInstrAcqBrisa : public TRcInstrAcq
{
public:
    // Boards that are not Brisa boards leave a null entry.
    TRcInstrAcqBrisa(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                     const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                     const DDrBoard::Visibility& visibility);
    ~TRcInstrAcqBrisa() override;

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    virtual DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq);
    virtual DDrStatus LoadFullStart();
    // Hands the next bank to every board; the data of the last one is no
    // longer ready.
    DDrStatus LoadFreeBank(const TRcInstrSetup& setup);
    DDrStatus LoadFull(TRcInstrSetup* setup, AfterStartType* afterStart);

    TRcBoardBrisa* GetBrisaMaster() const { return m_master; }

    // The delay measurement: segments of that many samples, the trigger on
    // the middle one, crossings found within that many samples of it.
    static constexpr int32_t DelaySegments = 50;
    static constexpr int32_t DelaySamples = 300;
    static constexpr int32_t DelayTriggerSample = 150;
    static constexpr int32_t MaxDiffDelayInSamples = 160;
    static constexpr int32_t DelayBufferBytes = 332;
    static constexpr int32_t DelayRunningPolls = 20000;
    static constexpr double MinPitch = 5.0;
    static constexpr const char* AssertSource = "Products/DeviceDrivers/ZoKOB/TRcInstrAcqBrisa";

protected:
    void StopTimedOut() override;
    uint32_t BanksFreed() const { return m_banksFreed; }

private:
    class DelaySettings;
    // The mean of the instants where the calibration signal crosses its
    // level on one slope (0 rising, 1 falling) less the trigger's, in
    // seconds; 0 when no crossing was found.
    DDrStatus MeasureTriggerDelay(TRcInstrSetup& calSetup, const TRcChanDesc& channel,
                                  const TRcChanConf& chanConf, int32_t slope, double* result);

    TRcBoardBrisa* m_master = nullptr;
    std::array<TRcBoardBrisa*, MaxSlaves> m_slaves{};
    std::array<int8_t, DelayBufferBytes> m_delayBuffer{};
    // Counts the banks handed back, so that a wait tells the end of the
    // bank it waited for from one freed while it waited.
    uint32_t m_banksFreed = 0;
};
