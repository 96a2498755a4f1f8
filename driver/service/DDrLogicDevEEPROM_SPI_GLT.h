#pragma once

#include "DDrLogicDevEEPROM_SPI.h"
#include "DDrStatus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DDrLogicDevId;
class HW_Control;
class TRcDescBoardA;
class TRcQW1066LookUpTable;
class TRcSerializedCal;
class TRcTOR866LookUpTable;
class UTlAttrList;
class UTlAttrLong;

// The GLT9066 and GLT9006 boards' second EEPROM. By the descriptor's
// additional-EEPROM kind (2 to 6) it keeps a board identity of seven text
// lines (words 0-31), the serialized calibration (kinds 2 and 3, from word
// 32), the look-up polynomials from which the QW1066 tables are computed
// (kinds 4 and 5), ADC delays and FIR filters (kind 5); kind 6 keeps ADC
// gains and offsets in the FRT9566 module's own EEPROM. Every record opens
// with a marker; a wrong marker counts as absent. It owns the tables and
// publishes the record sizes while it lives.
class DDrLogicDevEEPROM_SPI_GLT : public DDrLogicDevEEPROM_SPI
{
public:
    static constexpr int32_t NbrTables = 8;
    static constexpr int32_t NbrCoefficients = 10;
    static constexpr int32_t NbrDelays = 4;
    static constexpr int32_t NbrFirCoefficients = 164;
    static constexpr int32_t NbrGainOffsets = 8;
    static constexpr int32_t BoardIdWords = 32;
    static constexpr uint32_t BoardIdMarker = 0x43BA0080;
    static constexpr uint32_t PolynomMarker = 0xE0060001;
    static constexpr uint32_t DelaysMarker = 0xE0030001;
    static constexpr uint32_t FirEvenMarker = 0xE0040001;
    static constexpr uint32_t FirOddMarker = 0xE0050001;

    DDrLogicDevEEPROM_SPI_GLT(UTlAttrList& attributes, HW_Control* control, const TRcDescBoardA& desc,
                              int32_t count);
    ~DDrLogicDevEEPROM_SPI_GLT() override;

    // Null outside 0-7 and for a slot without a table.
    TRcTOR866LookUpTable* GetTor866LookUp(int32_t index) const;
    TRcQW1066LookUpTable* GetQW1066LookUp(int32_t index) const;
    const void* GetQW1066FIRFilter() const { return nullptr; }

    int32_t WriteLookUpTable() const;
    int32_t ReadLookUpTable() const;
    int32_t ReadCaliber(TRcSerializedCal* calibration);
    int32_t WriteCaliber(const TRcSerializedCal* calibration);
    DDrStatus ReadLookUpPolynom(int32_t index, float* coefficients, int32_t count);
    DDrStatus WriteLookUpPolynom(int32_t index, const float* coefficients, uint32_t count);
    int32_t ReadADCDelays(int32_t index, uint32_t count, int32_t* values);
    int32_t WriteADCDelays(int32_t index, uint32_t count, const int32_t* values);
    int32_t ReadFIRFilter(int32_t index, uint32_t count, int32_t* values);
    int32_t WriteFIRFilter(int32_t index, uint32_t count, const int32_t* values);
    // The text is a character buffer of count 32-bit words.
    DDrStatus ReadBoardId(int32_t* text, uint32_t count);
    DDrStatus WriteBoardId(const int32_t* text, uint32_t count);
    DDrStatus ReadADCGainOffset(uint32_t count, int32_t* values);
    DDrStatus WriteADCGainOffset(uint32_t count, const int32_t* values);
    DDrStatus PreloadLookUpTables();
    DDrStatus LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                            int32_t readWrite, int32_t modifier, bool absolute);

    // The seven identity fields of a text, as WriteBoardId stores them.
    static std::array<std::vector<char>, 7> BoardIdFields(const char* text, uint32_t bytes);

private:
    int32_t Kind() const;
    void AddSize(int32_t value, const char* member, const char* name);
    void RemoveAttributes();
    int32_t WriteMarked(int32_t markerWord, uint32_t marker, uint32_t count, int32_t dataSize,
                        const int32_t* values);
    int32_t ReadMarker(int32_t word, uint32_t& marker);
    int32_t CheckDelays(int32_t index, uint32_t count, const void* values) const;
    int32_t CheckFir(int32_t index, uint32_t count, const void* values) const;
    int32_t CheckGainOffset(uint32_t count, const void* values) const;
    int32_t GainOffsetCaliber(bool write, uint16_t* pairs) const;
    bool IsSimulated() const;

    UTlAttrList& m_attributes;
    const TRcDescBoardA& m_desc;
    HW_Control& m_control;
    int32_t m_count;
    std::array<std::unique_ptr<TRcTOR866LookUpTable>, NbrTables> m_tor866;
    std::array<std::unique_ptr<TRcQW1066LookUpTable>, NbrTables> m_qw1066;
    std::vector<std::unique_ptr<UTlAttrLong>> m_sizes;
};
