#include "DDrLogicDevEEPROM_SPI_GLT.h"

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevId.h"
#include "DDrWordBytes.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TRcDescBoardA.h"
#include "TRcQW1066LookUpTable.h"
#include "TRcSerializedCal.h"
#include "TRcTOR866LookUpTable.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"
#include "UTlCrt.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GltBoardIdShift = 24;
constexpr DDrLogicDevEEPROM_SPI::Verify GltVerified{1};
constexpr int32_t GltCaliberWord = 32;
constexpr int32_t GltPolynomWord = 42;
constexpr int32_t GltPolynomStride = 11;
constexpr int32_t GltDelaysWord = 86;
constexpr int32_t GltFirFirstWord = 95;
constexpr int32_t GltFirSecondWord = 178;
constexpr int32_t GltLastPolynomBelowDelays = 3;
constexpr int32_t GltNbrFields = 7;
// Characters a field accepts from the text; one fewer is stored.
constexpr std::array<uint32_t, GltNbrFields> GltFieldAccepted{17, 13, 13, 13, 13, 13, 21};
constexpr std::array<int32_t, GltNbrFields> GltFieldWord{1, 5, 8, 11, 14, 17, 20};
constexpr int32_t GltFilledFromWord = 25;
// What an erased EEPROM holds: no record's marker.
constexpr uint32_t GltNoMarker = 0xFFFFFFFF;

bool GltNoError(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

bool GltLineEnd(char character)
{
    return character == '\r' || character == '\n';
}

// The values come one request after another: a read the module refused
// part way must give the caller none of them, not the first ones beside
// the error.
template <typename Reader> int32_t GltReadWhole(uint32_t count, int32_t* values, Reader read)
{
    std::vector<int32_t> scratch(count);
    const int32_t code = read(scratch.data());
    if (GltNoError(DDrStatus(code))) {
        std::copy(scratch.begin(), scratch.end(), values);
    }
    return code;
}

int32_t GltFieldStored(int32_t field)
{
    return static_cast<int32_t>(GltFieldAccepted[static_cast<size_t>(field)]) - 1;
}

} // namespace

DDrLogicDevEEPROM_SPI_GLT::DDrLogicDevEEPROM_SPI_GLT(UTlAttrList& attributes, HW_Control* control,
                                                     const TRcDescBoardA& desc, int32_t count)
    : DDrLogicDevEEPROM_SPI(0, Standard32K, control), m_attributes(attributes), m_desc(desc),
      m_control(*control), m_count(std::clamp(count, 0, NbrTables))
{
    const int32_t kind = Kind();
    const bool known = kind >= 2 && kind <= 6;
    try {
        AddSize(known ? GetMemorySizeInLong() : -1, "m_eeprom2Size", "eeprom2Size");
        AddSize(known ? BoardIdWords : -1, "m_eeprom2BoardIdSize", "eeprom2BoardIdSize");
        AddSize(kind == 2 || kind == 3 ? static_cast<int32_t>(TRcTOR866LookUpTable::NbrEntries) : -1,
                "m_eeprom2LookUpSize", "eeprom2LookUpSize");
        if (kind == 4 || kind == 5) {
            AddSize(NbrCoefficients, "m_eeprom2LookupPolynomSize", "eeprom2LookUpPolynomSize");
        }
        if (kind == 5) {
            AddSize(NbrDelays, "m_eeprom2ADCDelaysSize", "eeprom2ADCDelaysSize");
            AddSize(NbrFirCoefficients, "m_eeprom2FIRFilterSize", "eeprom2FIRFilterSize");
        }
        if (kind == 6) {
            AddSize(NbrGainOffsets, "m_eeprom2ADCGainOffsetSize", "eeprom2ADCGainOffsetSize");
        }
        for (int32_t index = 0; index < m_count; ++index) {
            if (kind == 2 || desc.GetLimit8Bits()) {
                m_tor866[static_cast<size_t>(index)] = std::make_unique<TRcTOR866LookUpTable>(
                    index, desc.GetNbrOfDataBits(), desc.GetLimit8Bits());
            }
            if (kind == 4 || kind == 5) {
                m_qw1066[static_cast<size_t>(index)] =
                    std::make_unique<TRcQW1066LookUpTable>(index, desc.GetNbrOfDataBits());
            }
        }
    } catch (...) {
        // No destructor runs for an EEPROM whose construction threw.
        RemoveAttributes();
        throw;
    }
}

DDrLogicDevEEPROM_SPI_GLT::~DDrLogicDevEEPROM_SPI_GLT()
{
    RemoveAttributes();
}

void DDrLogicDevEEPROM_SPI_GLT::RemoveAttributes()
{
    for (auto& size : m_sizes) {
        m_attributes.RemoveAttribute(size.get());
    }
}

void DDrLogicDevEEPROM_SPI_GLT::AddSize(int32_t value, const char* member, const char* name)
{
    m_sizes.push_back(std::make_unique<UTlAttrLong>(
        value, member, MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
        static_cast<int32_t>(static_cast<uint32_t>(m_control.GetBoardId()) << GltBoardIdShift), name));
    m_attributes.AddAttribute(m_sizes.back().get());
}

int32_t DDrLogicDevEEPROM_SPI_GLT::Kind() const
{
    return m_desc.GetAdditionnalEeprom();
}

TRcTOR866LookUpTable* DDrLogicDevEEPROM_SPI_GLT::GetTor866LookUp(int32_t index) const
{
    return index < 0 || index >= NbrTables ? nullptr : m_tor866[static_cast<size_t>(index)].get();
}

TRcQW1066LookUpTable* DDrLogicDevEEPROM_SPI_GLT::GetQW1066LookUp(int32_t index) const
{
    return index < 0 || index >= NbrTables ? nullptr : m_qw1066[static_cast<size_t>(index)].get();
}

int32_t DDrLogicDevEEPROM_SPI_GLT::WriteLookUpTable() const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::ReadLookUpTable() const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// The data take several page writes: the marker is cleared before them and
// set after them, so that a write that stops part-way leaves a record that
// reads as absent instead of a marked mixture of old and new values.
int32_t DDrLogicDevEEPROM_SPI_GLT::WriteMarked(int32_t markerWord, uint32_t marker, uint32_t count,
                                               int32_t dataSize, const int32_t* values)
{
    const auto cleared = static_cast<int32_t>(GltNoMarker);
    if (const int32_t code = Write(markerWord, 1, 32, GltVerified, &cleared); !GltNoError(DDrStatus(code))) {
        return code;
    }
    if (const int32_t code = Write(markerWord + 1, count, dataSize, GltVerified, values);
        !GltNoError(DDrStatus(code))) {
        return code;
    }
    const auto word = static_cast<int32_t>(marker);
    return Write(markerWord, 1, 32, GltVerified, &word);
}

int32_t DDrLogicDevEEPROM_SPI_GLT::ReadMarker(int32_t word, uint32_t& marker)
{
    int32_t value = 0;
    const int32_t code = Read(word, 1, 32, &value);
    marker = code == VI_SUCCESS ? static_cast<uint32_t>(value) : 0;
    return code;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::ReadCaliber(TRcSerializedCal* calibration)
{
    if (Kind() != 2 && Kind() != 3) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (calibration == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    const int32_t code = Read(GltCaliberWord, static_cast<uint32_t>(calibration->GetWordCount()), 32,
                              reinterpret_cast<int32_t*>(calibration->GetWords()));
    if (!GltNoError(DDrStatus(code))) {
        return code;
    }
    return calibration->Validate();
}

int32_t DDrLogicDevEEPROM_SPI_GLT::WriteCaliber(const TRcSerializedCal* calibration)
{
    if (Kind() != 2 && Kind() != 3) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (calibration == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    // The first word is the tag that makes the calibration valid: it goes
    // last, as a marker does.
    const auto* words = reinterpret_cast<const int32_t*>(calibration->GetWords());
    return WriteMarked(GltCaliberWord, static_cast<uint32_t>(words[0]),
                       static_cast<uint32_t>(calibration->GetWordCount() - 1), 32, words + 1);
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::ReadLookUpPolynom(int32_t index, float* coefficients, int32_t count)
{
    // Ten coefficients are always read: a shorter buffer is refused.
    if (count < NbrCoefficients) {
        return VI_ERROR_PARAMETER4;
    }
    uint32_t marker = 0;
    ReadMarker(GltPolynomWord + GltPolynomStride * index, marker);
    if (marker != PolynomMarker) {
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    }
    std::array<int32_t, NbrCoefficients> bits{};
    const int32_t code =
        Read(GltPolynomWord + GltPolynomStride * index + 1, NbrCoefficients, 32, bits.data());
    // A read refused part way brought only some of the values: the caller's
    // coefficients are given none of them.
    if (coefficients != nullptr && GltNoError(DDrStatus(code))) {
        std::transform(bits.begin(), bits.end(), coefficients,
                       [](int32_t pattern) { return std::bit_cast<float>(pattern); });
    }
    return code;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::WriteLookUpPolynom(int32_t index, const float* coefficients,
                                                        uint32_t count)
{
    // Only kinds 4 and 5 keep polynomials; a slot without a table, or one
    // that would reach kind 5's delays, must not be written.
    const int32_t kind = Kind();
    if (kind != 4 && kind != 5) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    TRcQW1066LookUpTable* const table = GetQW1066LookUp(index);
    if (table == nullptr || (kind == 5 && index > GltLastPolynomBelowDelays)) {
        return VI_ERROR_PARAMETER2;
    }
    if (coefficients == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    std::array<int32_t, NbrCoefficients> bits{};
    std::transform(coefficients, coefficients + NbrCoefficients, bits.begin(),
                   [](float value) { return std::bit_cast<int32_t>(value); });
    const DDrStatus status = WriteMarked(GltPolynomWord + GltPolynomStride * index, PolynomMarker,
                                         NbrCoefficients, 32, bits.data());
    if (GltNoError(status)) {
        table->Calculate(coefficients, static_cast<int32_t>(count));
        table->SetLoaded(false);
    }
    return status;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::CheckDelays(int32_t index, uint32_t count, const void* values) const
{
    if (Kind() != 5) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (index != 1 && index != 2 && index != 4) {
        return VI_ERROR_PARAMETER2;
    }
    if (count != NbrDelays) {
        return VI_ERROR_PARAMETER4;
    }
    return values == nullptr ? MORVANE_ERROR_DATA_ARRAY : VI_SUCCESS;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::WriteADCDelays(int32_t index, uint32_t count, const int32_t* values)
{
    if (const int32_t code = CheckDelays(index, count, values); code != VI_SUCCESS) {
        return code;
    }
    return WriteMarked(GltDelaysWord + 3 * (index / 2), DelaysMarker, NbrDelays, -16, values);
}

int32_t DDrLogicDevEEPROM_SPI_GLT::ReadADCDelays(int32_t index, uint32_t count, int32_t* values)
{
    if (const int32_t code = CheckDelays(index, count, values); code != VI_SUCCESS) {
        return code;
    }
    const int32_t word = GltDelaysWord + 3 * (index / 2);
    uint32_t marker = 0;
    ReadMarker(word, marker);
    if (marker != DelaysMarker) {
        return MORVANE_ERROR_NO_DATA;
    }
    return GltReadWhole(NbrDelays, values,
                        [&](int32_t* scratch) { return Read(word + 1, NbrDelays, -16, scratch); });
}

int32_t DDrLogicDevEEPROM_SPI_GLT::CheckFir(int32_t index, uint32_t count, const void* values) const
{
    if (Kind() != 5) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (index < 2 || index > 5) {
        return VI_ERROR_PARAMETER2;
    }
    if (count != NbrFirCoefficients) {
        return VI_ERROR_PARAMETER4;
    }
    return values == nullptr ? MORVANE_ERROR_DATA_ARRAY : VI_SUCCESS;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::WriteFIRFilter(int32_t index, uint32_t count, const int32_t* values)
{
    if (const int32_t code = CheckFir(index, count, values); code != VI_SUCCESS) {
        return code;
    }
    const int32_t word = index < 4 ? GltFirFirstWord : GltFirSecondWord;
    return WriteMarked(word, index % 2 != 0 ? FirOddMarker : FirEvenMarker, NbrFirCoefficients, -16, values);
}

int32_t DDrLogicDevEEPROM_SPI_GLT::ReadFIRFilter(int32_t index, uint32_t count, int32_t* values)
{
    if (const int32_t code = CheckFir(index, count, values); code != VI_SUCCESS) {
        return code;
    }
    const int32_t word = index < 4 ? GltFirFirstWord : GltFirSecondWord;
    uint32_t marker = 0;
    ReadMarker(word, marker);
    if (marker != FirOddMarker && marker != FirEvenMarker) {
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    }
    if (marker != (index % 2 != 0 ? FirOddMarker : FirEvenMarker)) {
        return MORVANE_ERROR_NO_DATA;
    }
    return GltReadWhole(NbrFirCoefficients, values,
                        [&](int32_t* scratch) { return Read(word + 1, NbrFirCoefficients, -16, scratch); });
}

std::array<std::vector<char>, 7> DDrLogicDevEEPROM_SPI_GLT::BoardIdFields(const char* text, uint32_t bytes)
{
    std::array<std::vector<char>, GltNbrFields> fields;
    const size_t length = text == nullptr ? 0 : strnlen(text, bytes);
    size_t position = 0;
    for (size_t field = 0; field < fields.size() && position < length; ++field) {
        while (position < length && !GltLineEnd(text[position]) &&
               fields[field].size() < GltFieldAccepted[field]) {
            fields[field].push_back(text[position++]);
        }
        if (position < length && text[position] == '\r') {
            ++position;
            if (position < length && text[position] == '\n') {
                ++position;
            }
        } else if (position < length && text[position] == '\n') {
            ++position;
        }
    }
    return fields;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::WriteBoardId(const int32_t* text, uint32_t count)
{
    if (text == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    const auto fields = BoardIdFields(reinterpret_cast<const char*>(text), DDrWordBytes(count));
    std::array<uint32_t, BoardIdWords> record{};
    record[0] = BoardIdMarker;
    for (int32_t field = 0; field < GltNbrFields; ++field) {
        const std::vector<char>& characters = fields[static_cast<size_t>(field)];
        const int32_t stored = std::min(GltFieldStored(field), static_cast<int32_t>(characters.size()));
        for (int32_t k = 0; k < stored; ++k) {
            const auto character = static_cast<uint8_t>(characters[static_cast<size_t>(k)]);
            record[static_cast<size_t>(GltFieldWord[static_cast<size_t>(field)] + k / 4)] |=
                uint32_t{character} << (8 * (k % 4));
        }
    }
    std::fill(record.begin() + GltFilledFromWord, record.end(), 0xFFFFFFFFu);
    DDrStatus status(VI_SUCCESS);
    status.KeepWorse(WriteMarked(0, BoardIdMarker, BoardIdWords - 1, 32,
                                 reinterpret_cast<const int32_t*>(record.data() + 1)));
    return status;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::ReadBoardId(int32_t* text, uint32_t count)
{
    if (text == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    DDrStatus status(VI_SUCCESS);
    uint32_t marker = 0;
    status.KeepWorse(ReadMarker(0, marker));
    if (marker != BoardIdMarker) {
        status.KeepWorse(MORVANE_ERROR_NO_DATA);
        return status;
    }
    std::array<int32_t, BoardIdWords> record{};
    status.KeepWorse(Read(0, BoardIdWords, 32, record.data()));
    // A read refused part way brought only some of the fields and zeros for
    // the rest: the caller's text is given none of them.
    if (!GltNoError(status)) {
        return status;
    }
    std::array<std::string, GltNbrFields> fields;
    for (int32_t field = 0; field < GltNbrFields; ++field) {
        for (int32_t k = 0; k < GltFieldStored(field); ++k) {
            const auto word = static_cast<uint32_t>(
                record[static_cast<size_t>(GltFieldWord[static_cast<size_t>(field)] + k / 4)]);
            const auto character = static_cast<char>((word >> (8 * (k % 4))) & 0xFF);
            if (character == '\0') {
                break;
            }
            fields[static_cast<size_t>(field)].push_back(character);
        }
    }
    UTlCrt::snprintf(reinterpret_cast<char*>(text), DDrWordBytes(count), "%s\n%s\n%s\n%s\n%s\n%s\n%s\n",
                     fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                     fields[4].c_str(), fields[5].c_str(), fields[6].c_str());
    return status;
}

bool DDrLogicDevEEPROM_SPI_GLT::IsSimulated() const
{
    const auto* device = dynamic_cast<const DDrDevice*>(&m_control.GetDevice());
    return device != nullptr && device->IsSimulated();
}

// Without a board-library window a simulated module answers as an EEPROM
// without record; a real one cannot reach its caliber.
int32_t DDrLogicDevEEPROM_SPI_GLT::GainOffsetCaliber(bool write, uint16_t* pairs) const
{
    const auto* device = dynamic_cast<const DDrDevice*>(&m_control.GetDevice());
    void* const handle = device != nullptr ? device->GetBoardLibraryHandle() : nullptr;
    if (handle == nullptr) {
        return IsSimulated() ? VI_SUCCESS : MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t code =
        write ? frt9566_eeprom_write_caliber(handle, pairs) : frt9566_eeprom_read_caliber(handle, pairs);
    return IsSimulated() && code == UD_ERROR_FRT9566_EEPROM_NODATA ? VI_SUCCESS : code;
}

int32_t DDrLogicDevEEPROM_SPI_GLT::CheckGainOffset(uint32_t count, const void* values) const
{
    if (Kind() != 6) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (count != NbrGainOffsets) {
        return VI_ERROR_PARAMETER4;
    }
    return values == nullptr ? VI_ERROR_PARAMETER5 : VI_SUCCESS;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::ReadADCGainOffset(uint32_t count, int32_t* values)
{
    if (const int32_t code = CheckGainOffset(count, values); code != VI_SUCCESS) {
        return code;
    }
    std::array<uint16_t, 2 * NbrGainOffsets> pairs{};
    DDrStatus status(VI_SUCCESS);
    status.KeepWorse(GainOffsetCaliber(false, pairs.data()));
    for (int32_t k = 0; k < NbrGainOffsets; ++k) {
        values[k] = static_cast<int32_t>(uint32_t{pairs[static_cast<size_t>(2 * k)]} << 16 |
                                         pairs[static_cast<size_t>(2 * k + 1)]);
    }
    return status;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::WriteADCGainOffset(uint32_t count, const int32_t* values)
{
    if (const int32_t code = CheckGainOffset(count, values); code != VI_SUCCESS) {
        return code;
    }
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    std::array<uint16_t, 2 * NbrGainOffsets> pairs{};
    for (int32_t k = 0; k < NbrGainOffsets; ++k) {
        const auto value = static_cast<uint32_t>(values[k]);
        pairs[static_cast<size_t>(2 * k)] = static_cast<uint16_t>(value >> 16);
        pairs[static_cast<size_t>(2 * k + 1)] = static_cast<uint16_t>(value & 0xFFFF);
    }
    DDrStatus status(VI_SUCCESS);
    status.KeepWorse(GainOffsetCaliber(true, pairs.data()));
    if (!GltNoError(status)) {
        return status;
    }
    std::array<int32_t, NbrGainOffsets> back{};
    status.KeepWorse(ReadADCGainOffset(NbrGainOffsets, back.data()));
    if (GltNoError(status) && !IsSimulated() && !std::equal(back.begin(), back.end(), values)) {
        status.KeepWorse(MORVANE_ERROR_IO_WRITE);
    }
    return status;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::PreloadLookUpTables()
{
    DDrStatus status(VI_SUCCESS);
    if (Kind() != 4 && Kind() != 5) {
        return status;
    }
    for (int32_t index = 0; index < m_count; ++index) {
        std::array<float, NbrCoefficients> coefficients{};
        status.KeepWorse(ReadLookUpPolynom(index, coefficients.data(), NbrCoefficients));
        TRcQW1066LookUpTable* const table = GetQW1066LookUp(index);
        if (table == nullptr) {
            continue;
        }
        if (GltNoError(status)) {
            table->Calculate(coefficients.data(), NbrCoefficients);
        }
        table->SetLoaded(false);
    }
    return status;
}

DDrStatus DDrLogicDevEEPROM_SPI_GLT::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                                   int32_t* data, int32_t readWrite, int32_t modifier, bool)
{
    const bool reads = readWrite == 0;
    if (!reads && DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    const bool atStart = address == 0;
    switch (id.m_content) {
    case DDrLogicDevId::CONTENT_NONE:
        return reads ? Read(address, count, 32, data) : Write(address, count, 32, GltVerified, data);
    case DDrLogicDevId::CONTENT_LOOKUP:
        return !atStart ? MORVANE_ERROR_NOT_SUPPORTED : reads ? ReadLookUpTable() : WriteLookUpTable();
    case DDrLogicDevId::CONTENT_ADCDELAYS:
        return !atStart ? MORVANE_ERROR_NOT_SUPPORTED
               : reads  ? ReadADCDelays(id.m_index, count, data)
                        : WriteADCDelays(id.m_index, count, data);
    case DDrLogicDevId::CONTENT_FIRFILTER:
        return !atStart ? MORVANE_ERROR_NOT_SUPPORTED
               : reads  ? ReadFIRFilter(id.m_index, count, data)
                        : WriteFIRFilter(id.m_index, count, data);
    case DDrLogicDevId::CONTENT_BOARDID:
        if (!atStart || id.m_index != 0) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return reads ? ReadBoardId(data, count) : WriteBoardId(data, count);
    case DDrLogicDevId::CONTENT_ADCGAINOFFSET:
        if (!atStart) {
            return VI_ERROR_PARAMETER3;
        }
        if (readWrite != 0 && readWrite != 1) {
            return VI_ERROR_PARAMETER6;
        }
        if (modifier != 0) {
            return VI_ERROR_PARAMETER7;
        }
        return reads ? ReadADCGainOffset(count, data) : WriteADCGainOffset(count, data);
    default:
        return VI_SUCCESS;
    }
}
