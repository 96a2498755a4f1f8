#pragma once

#include "DDrGltWindow.h"

#include <cstdint>

// The serial EEPROM of a GLT9066 carrier (32 KB, 16-bit addresses, 64-byte
// pages, the standard SPI op codes) driven bit by bit through register
// 0xB14: bit 16 data from the EEPROM, 17 data to it, 18 chip deselect, 19
// clock; the select field in bits 20 and up (the board functions drive 0,
// the driver's EEPROM service 1: both reach this EEPROM). Data move as 32-bit
// words, most significant byte first.
//
// The board's records: the identification record at byte 0 (marker word,
// seven text fields) and the DDR2 calibration record at byte 128 (9 words).
class DDrGltEeprom
{
public:
    static constexpr uint32_t LineRegister = 0xB14;
    static constexpr uint32_t DataFromEeprom = 1u << 16;
    static constexpr uint32_t DataToEeprom = 1u << 17;
    static constexpr uint32_t DeselectBit = 1u << 18;
    static constexpr uint32_t ClockBit = 1u << 19;
    static constexpr uint32_t SelectShift = 20;
    static constexpr int32_t Bytes = 0x8000;
    static constexpr int32_t PageBytes = 64;
    static constexpr uint32_t WriteEnable = 6;
    static constexpr uint32_t WriteCode = 2;
    static constexpr uint32_t ReadCode = 3;
    static constexpr uint32_t ReadStatus = 5;
    static constexpr uint32_t WriteDisable = 4;

    static constexpr int32_t IdentificationAddress = 0;
    static constexpr int32_t IdentificationBytes = 128;
    static constexpr uint32_t IdentificationMarker = 0x43BA0080;
    static constexpr int32_t IdentificationTextBytes = 103;
    static constexpr int32_t Ddr2CaliberAddress = 128;
    static constexpr int32_t Ddr2CaliberWords = 9;

    // `select` goes into the select field of every word driven.
    explicit DDrGltEeprom(const DDrGltWindow& window, uint32_t select = 0)
        : m_window(window), m_select(select << SelectShift)
    {}

    int32_t Read(int32_t address, uint32_t* words, int32_t length) const;
    int32_t Write(int32_t address, const uint32_t* words, int32_t length) const;
    int32_t ReadIdentification(char* text, int32_t length) const;
    int32_t WriteDdr2Caliber(const uint32_t* record) const;
    int32_t ReadDdr2Caliber(uint32_t* record) const;

    void WriteOpCode(uint32_t code) const;
    void WriteData(uint32_t value, int32_t bitCount) const;
    uint32_t ReadData(int32_t bitCount) const;

private:
    int32_t Check(int32_t address, const void* words, int32_t length) const;
    void SendBit(uint32_t bit) const;
    void Drive(uint32_t lines) const { m_window.Write(LineRegister, m_select | lines); }

    DDrGltWindow m_window;
    uint32_t m_select;
};
