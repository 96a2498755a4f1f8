#pragma once

#include <cstdint>
#include <memory>

class HW_Control;
class HW_Reg32BitWO;

// A module's descriptor EEPROM: a three-wire serial EEPROM of 16-bit words
// with 8-bit addresses (the 93Cx6 instruction set), driven bit by bit through
// the register set's direct list and read and written as 32-bit values (the
// high half at word 2i, the low half at 2i + 1). Path 1 drives the lines in
// the PCI bridge's register 0x6C; path 0 drives the KOB-family EEPROM through
// its own write-only register.
class DDrLogicDevEEPROM
{
public:
    enum EEPROMType : int32_t
    {
        KobEeprom = 0,
        BridgeEeprom = 1
    };

    static constexpr uint32_t BridgeRegister = 0x6C;
    static constexpr int32_t KobRegisterAddress = 0x70;

    DDrLogicDevEEPROM(HW_Control* control, const EEPROMType& type);
    ~DDrLogicDevEEPROM();
    DDrLogicDevEEPROM(const DDrLogicDevEEPROM&) = delete;
    DDrLogicDevEEPROM& operator=(const DDrLogicDevEEPROM&) = delete;

    // Both return a status code: the device's error, or MORVANE_ERROR_IO_READ
    // when it returns fewer words than the list reads. A bit the module never
    // returned must not read as 0: a dead bus would give an all-zero image,
    // which decodes as a valid module. Both stop at the first failure; values
    // not read keep what the caller had there.
    int32_t GetConf(int32_t* values, uint32_t count);
    int32_t PutConf(const int32_t* values, uint32_t count);

private:
    int32_t Execute(uint32_t* result, uint32_t expectedWords);
    int32_t Prepare();
    void WriteLines(uint32_t word);
    void BitOut(bool bit);
    void BitIn();
    void DeselectSelect();
    void Reset();
    void Instruction(uint32_t opcode);
    void Address(uint32_t address);
    void Programming(bool enable);
    void Wait(uint32_t microseconds);
    static void AdvanceProgress();

    EEPROMType m_type;
    uint32_t m_control = 0;
    uint32_t m_readMask = 0;
    HW_Control& m_list;
    std::unique_ptr<HW_Reg32BitWO> m_kobRegister;
};
