#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32Bit;

// The eight registers of a GLT board's NAND flash storage controller, from
// 0xC80: command (0), data port of one byte per access (1), control and
// status (2), firmware version (3), number of zones (4) and state (5).
class DDrLogicDevFlashRegisters
{
public:
    static constexpr int32_t FirstAddress = 0xC80;
    static constexpr int32_t RegisterCount = 8;
    static constexpr int32_t Command = 0;
    static constexpr int32_t DataPort = 1;
    static constexpr int32_t Control = 2;
    static constexpr int32_t Version = 3;
    static constexpr int32_t ZoneCount = 4;
    static constexpr int32_t State = 5;

    explicit DDrLogicDevFlashRegisters(HW_Control* control);
    ~DDrLogicDevFlashRegisters();
    DDrLogicDevFlashRegisters(const DDrLogicDevFlashRegisters&) = delete;
    DDrLogicDevFlashRegisters& operator=(const DDrLogicDevFlashRegisters&) = delete;

    // Writes the command; with a read-back pointer, reads register 2 100 us
    // later into it. The status of the request.
    DDrStatus WriteToProcComSoftRegister(uint32_t command, uint32_t* readBack);
    DDrStatus ReadCntrlRegister(uint32_t* value);
    DDrStatus ReadStateRegister(uint32_t* value);
    // The status of the request; a refused one leaves `*version` at 0.
    DDrStatus ReadIDRegister(uint32_t* version);
    // The status of the request; a refused one leaves `*zones` at 0.
    DDrStatus ReadNbrZonesRegister(uint32_t* zones);
    // One byte of the data port in the low 8 bits of `*value`; the status
    // of the request. A refused request took no byte from the controller.
    DDrStatus ReadDataRegisterSingle(uint32_t* value);
    void WriteDataRegisterSingleNoExec(uint8_t byte);
    void WriteDataRegisterSingle(uint8_t byte);
    // Executes what the list holds.
    void ExecuteList();
    // Writes `value` to register 2 when `on`, else 0; the status of the
    // request.
    DDrStatus SetCtrlRegisterBit(uint32_t value, bool on);
    // Polls register 2 (register 0) until it shares a bit with the mask
    // (`*value` 1 on entry) or none (0), for at most `timeout` ms counted in
    // the waits between polls; -1 checks once. `*value` gets the last value.
    // A simulated device never times out: it answers the expected state.
    bool WaitCtrlRegisterValue(uint32_t mask, uint32_t* value, int32_t timeout);
    bool WaitProcRegisterValue(uint32_t mask, uint32_t* value, int32_t timeout);
    // The wait between polls for a timeout, in microseconds.
    static uint32_t PollWait(int32_t timeout);
    void SleepAWhile(int32_t microseconds);
    bool IsSimulated() const;

private:
    uint32_t ReadOne(int32_t index, uint32_t waitAfter);
    bool WaitRegisterValue(uint32_t mask, uint32_t* value, int32_t index, int32_t timeout);

    HW_Control& m_list;
    std::array<std::unique_ptr<HW_Reg32Bit>, RegisterCount> m_registers;
};
