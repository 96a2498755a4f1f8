#pragma once

#include "HW_ListExec.h"
#include "TRcBaseCntrl.h"

#include <cstdint>
#include <memory>

class TRcBoardConfA;
class TRcCalibratorA;
class TRcInstrSetup;
class TRcZkbusSetup;

// The timebase controller of a board: the main control block with the
// acquisition start and stop, bank-switch and processing bits, the state
// queries while an acquisition runs, the readout preparation, the coding of
// main control words 1 and 4 from the instrument setup, the analog power-up
// and the sync-bus bits after a reset. Each family derives its own.
//
// The command bits are always added to the word coded last, never to the
// register's value, so at most one command bit is set.
class TRcTimebaseCntrlA : public TRcBaseCntrl
{
public:
    // What a new setup requires of the board beyond its load; the families
    // give the codes.
    using RequiredOperation = int32_t;

    TRcTimebaseCntrlA(const TRcDescBoardA& desc, HW_Control* control, const UTlIniFile& ini);
    ~TRcTimebaseCntrlA() override;

    // The families add their own registers after calling this one.
    void AddToLoadLists(HW_Control* control) override = 0;
    virtual DDrStatus AcqDataReady(bool* ready);
    // Analog power on, then 9 ms for it to settle.
    virtual DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                 const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                                 RequiredOperation* required) = 0;
    virtual DDrStatus ForceTriggerHWLike(const HWTrigType& type) = 0;
    // Nanoseconds.
    virtual double GetBaseTrigDelayOnZKBus() = 0;
    // A control word of the clock, trigger and TDC chip; 0 when none.
    virtual int32_t GetFENCtrl(int32_t index) = 0;
    virtual DDrStatus GoToNextBank();
    virtual void SetAcqStartBit();
    virtual void SetAcqStopBit();

    DDrStatus Start(HW_ListExec& list);
    DDrStatus Stop(HW_ListExec& list);
    DDrStatus AutoSwitch(HW_ListExec& list);
    void SetAutoSwitchBit();
    void SetProcStartBit();
    void SetProcStopBit();
    // Reads the status at once; the queries below answer from it. A status
    // that could not be read answers MORVANE_ERROR_IO_READ, the answer
    // taken from it all the same.
    DDrStatus ReadAcqStatus();
    DDrStatus IsAcquisitionRunning(bool* running) const;
    DDrStatus IsPreTriggerRunning(bool* running) const;
    DDrStatus IsPostTriggerRunning(bool* running) const;
    DDrStatus IsAutoswitchPending(bool* pending) const;
    DDrStatus IsProcessingRunning(bool* running) const;
    bool IsTriggerToggled() const;
    // The data sources of the next readout, one bit per memory controller.
    DDrStatus DataReadout(HW_ListExec& list, int32_t pattern);
    DDrStatus PrepareForDataReadout(int32_t pattern);
    void CodeMainControl1(HW_ListExec* list, const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    // Asks 100 ms of settling when the clock input or the power changes.
    DDrSettlingTime CodeMainControl4(HW_ListExec* list, const TRcInstrSetup& setup, const TRcBoardConfA& conf,
                                     int32_t selector);
    // The sync-bus bits a sync-bus-1 board loads with "Reset" after its
    // reset.
    void ConfigureForSettingOfZKBusAfterReset(const TRcZkbusSetup& zkbus);

protected:
    const TRcDescBoardA* m_descBoard;
    HW_ListExec m_statusList;
    HW_Control* m_listControl;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl3;

private:
    // The list of every readout, kept so that its storage lasts from one
    // readout to the next.
    HW_ListExec m_readoutList;

    void RequestCommand(uint32_t bit);
    DDrStatus Query(bool* answer, bool value) const;
    static uint32_t ReadoutWord(int32_t pattern);
};
