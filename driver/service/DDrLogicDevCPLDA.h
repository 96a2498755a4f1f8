#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

class HW_Control;

// A CPLD of a module reprogrammed through its JTAG port, the lines
// bit-banged through a register of the board's register set. A pin change
// becomes a 1 us wait and a register write in the set's direct list, which
// goes to the module only when a player flushes it, reads TDO or closes the
// port, so the waits in the list, not the host, time the lines.
//
// Every execution of the list is checked: the first one that fails is kept
// and Program reports it, so a play whose register traffic was lost never
// reads as a success.
class DDrLogicDevCPLDA
{
public:
    enum CPLDType : int32_t
    {
        CPLDFrontEnd = 0,
        CPLDMain = 1
    };

    // Pin codes of WritePort, shared with the players and the JTAG kit.
    static constexpr int32_t PinTDI = 0x01;
    static constexpr int32_t PinTCK = 0x02;
    static constexpr int32_t PinTMS = 0x04;
    static constexpr int32_t PinEnable = 0x08;
    static constexpr int32_t PinTRST = 0x10;
    static constexpr int32_t PinTDO = 0x40;

    DDrLogicDevCPLDA(HW_Control* control, CPLDType type);
    virtual ~DDrLogicDevCPLDA() = default;
    DDrLogicDevCPLDA(const DDrLogicDevCPLDA&) = delete;
    DDrLogicDevCPLDA& operator=(const DDrLogicDevCPLDA&) = delete;

    virtual DDrStatus Open(int32_t device) = 0;
    virtual DDrStatus Close() = 0;
    // The level of TDO, 0 or 1, after the pending operations went out.
    virtual uint8_t ReadPort() = 0;
    // Drives every signal named in `pins` high (value non-zero) or low.
    virtual void WritePort(int32_t pins, uint8_t value) = 0;

    void Wait1us(int32_t microseconds);
    DDrStatus Flush();
    // Plays a programming file: the program's own ".vme" files, the chip
    // maker's ".vme" files and ".svf" files, chosen by the name's extension.
    DDrStatus Program(int32_t device, const std::string& fileName, int32_t unused);

    CPLDType GetType() const { return m_type; }
    uint32_t GetControlWord() const { return m_controlWord; }
    // The first failed execution of the register list since Program began.
    const DDrStatus& GetFailure() const { return m_failure; }

protected:
    // Sends the direct list; returns the words it read.
    int32_t Execute(uint32_t* result);
    void SetPins(int32_t pins, uint8_t value, const uint32_t (&bits)[6]);

    HW_Control* m_cntrlP;
    CPLDType m_type;
    uint32_t m_controlWord = 0;

private:
    DDrStatus m_failure;
};
