#pragma once

#include "DDrLogicDevEEPROM_SPI.h"
#include "DDrStatus.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class TRcDesc;
class TRcTOR866LookUpTable;
class UTlAttrList;
class UTlAttrLong;

// The KX858 board's second EEPROM: with additional-EEPROM kind 1 it keeps
// the look-up table of each acquisition-memory controller, one per ADC
// (table i: 1,024 16-bit values from word 512 i + 1), behind the marker
// 0xD000001D in word 0. It owns the tables the board loads into the
// hardware and publishes the record sizes ("eeprom2Size",
// "eeprom2LookUpSize", -1 when absent) while it lives.
class DDrLogicDevEEPROM_SPI_KX858 : public DDrLogicDevEEPROM_SPI
{
public:
    static constexpr int32_t NbrTables = 8;
    static constexpr uint32_t TableValues = 1024;
    static constexpr uint32_t TablesMarker = 0xD000001D;
    static constexpr int32_t KindLookUpTables = 1;

    DDrLogicDevEEPROM_SPI_KX858(UTlAttrList& attributes, HW_Control* control, const TRcDesc& desc);
    ~DDrLogicDevEEPROM_SPI_KX858() override;

    // Null outside 0-7 and for an ADC without a table.
    TRcTOR866LookUpTable* GetTor866LookUp(int32_t index) const;
    // Without toEeprom only the table in memory changes.
    DDrStatus WriteLookUpTable(int32_t index, uint32_t count, const int32_t* values, bool toEeprom);
    int32_t ReadLookUpTable(int32_t index, uint32_t count, int32_t* values);
    DDrStatus PreloadLookUpTables();

private:
    void RemoveAttributes();
    bool HoldsTables() const;
    int32_t WriteMarkedTable(int32_t index, const int32_t* values);
    int32_t TableAddress(int32_t index) const { return 512 * index + 1; }

    UTlAttrList& m_attributes;
    const TRcDesc& m_desc;
    std::array<std::unique_ptr<TRcTOR866LookUpTable>, NbrTables> m_tables;
    std::unique_ptr<UTlAttrLong> m_eeprom2Size;
    std::unique_ptr<UTlAttrLong> m_eeprom2LookUpSize;
};
