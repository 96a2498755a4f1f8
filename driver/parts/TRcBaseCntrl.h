#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvLedColor.h"
#include "TRcDescBoardA.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_ListExec;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class HW_RegisterA;
class UTlIniFile;

// The main control block of a digitizer board: the main control, status,
// capability and board-function registers, with reset, analog power, LED
// colour, DMA byte order and FPGA read mode. A coding operation given no
// list only sets the register's requested value, which a later load of a
// named list writes.
class TRcBaseCntrl
{
public:
    // The front-panel LED's colour bits in "Main Control Register 4": the
    // colour is set on its own and outlives the setups and initialisations
    // that code the rest of the word.
    static constexpr uint32_t LedMask = 0x00180000;
    // 0 codes the reset bit alone, 1 both reset bits, any other value none.
    using ResetType = int32_t;
    // Zero is off, any other value on.
    using PowerState = int32_t;
    // 0 clears the FPGA read-mode bit, 1 sets it, any other value keeps it.
    using FPGAReadModes = int32_t;
    // 0 a forced trigger through the board's own trigger source, 1 through
    // the sync-bus register.
    using HWTrigType = int32_t;

    static constexpr int32_t MainControl1Address = 0x300;
    static constexpr int32_t MainControl4Address = 0x30C;
    static constexpr int32_t BoardCapabilitiesAddress = 0x31C;
    static constexpr uint32_t NotAnswering = 0xFFFFFFFF;

    // Takes the class-wide minimal settling time from the ini file when it
    // gives one.
    TRcBaseCntrl(HW_Control* control, const TRcDescBoardA::Tbase& type, const UTlIniFile& ini);
    TRcBaseCntrl(const TRcBaseCntrl&) = delete;
    TRcBaseCntrl& operator=(const TRcBaseCntrl&) = delete;
    virtual ~TRcBaseCntrl();

    virtual void AddToLoadLists(HW_Control* control);
    virtual void AddBoardFunctioSettingsToLoadLists(const char* name, HW_Control* control) const;
    virtual DDrStatus Reset(HW_ListExec& list, const ResetType& type);
    virtual void ConfigureForReset(const ResetType& type);

    // Resets the board at once.
    DDrStatus ResetNow();
    void ConfigureForSetupReload();
    DDrStatus ConfReload(HW_ListExec& list);
    DDrStatus Power(HW_ListExec& list, const PowerState& state);
    void SetPowerBit(const PowerState& state);
    DDrStatus SetLEDColor(HW_ListExec& list, MvLedColor color);
    void SetFPGAReadMode(const FPGAReadModes& mode);
    void SetBigEndianDMA(bool bigEndian);
    // Reads the capabilities at once; the queries below answer from them.
    DDrStatus ReadCapabilities();
    // The capabilities word last read, all ones when none came.
    uint32_t GetCapabilities() const;
    // Answers the queries below from a word an earlier read brought.
    void TakeCapabilities(uint32_t word);
    bool HasBigEndianDMA() const;
    bool HasForceDMA32Support() const;
    bool HasSARSupport(bool zkbusInUse) const;
    DDrSettlingTime GetMinimalSettlingTime() const;
    // With a list queues a write, without one sets the requested value.
    void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const;

    uint32_t GetMainControl1Value() const { return static_cast<uint32_t>(m_mainControl1Value); }

protected:
    static uint32_t ResetWord(const ResetType& type);
    uint32_t PowerWord(const PowerState& state) const;

    int32_t m_mainControl1Value = 0;
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl1;
    std::unique_ptr<HW_Reg32BitRO> m_mainStatus1;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl4;
    std::unique_ptr<HW_Reg32BitRO> m_boardCapabilities;
    std::unique_ptr<HW_Reg32BitWO> m_boardFunctionSettings;
    TRcDescBoardA::Tbase m_timebaseType;
    bool m_loadListsAdded = false;

    // Microseconds; the last ini file read wins.
    static std::atomic<int32_t> s_minimalSettlingTime;
};
