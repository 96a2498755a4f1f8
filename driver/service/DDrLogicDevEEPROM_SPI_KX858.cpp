#include "DDrLogicDevEEPROM_SPI_KX858.h"

#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcDesc.h"
#include "TRcTOR866LookUpTable.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint32_t Kx858BoardIdShift = 24;
constexpr int32_t Kx858Absent = -1;
constexpr DDrLogicDevEEPROM_SPI::Verify Kx858Verified{1};
// What an erased EEPROM holds: no marker.
constexpr uint32_t Kx858NoMarker = 0xFFFFFFFF;

std::unique_ptr<UTlAttrLong> Kx858SizeAttribute(int32_t value, const char* member, const char* name,
                                                const HW_Control& control)
{
    return std::make_unique<UTlAttrLong>(
        value, member, MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
        static_cast<int32_t>(static_cast<uint32_t>(control.GetBoardId()) << Kx858BoardIdShift), name);
}

bool Kx858NoError(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

} // namespace

DDrLogicDevEEPROM_SPI_KX858::DDrLogicDevEEPROM_SPI_KX858(UTlAttrList& attributes, HW_Control* control,
                                                         const TRcDesc& desc)
    : DDrLogicDevEEPROM_SPI(0, Standard32K, control), m_attributes(attributes), m_desc(desc)
{
    const bool holds = HoldsTables();
    m_eeprom2Size = Kx858SizeAttribute(holds ? GetMemorySizeInLong() : Kx858Absent, "m_eeprom2Size",
                                       "eeprom2Size", *control);
    m_eeprom2LookUpSize = Kx858SizeAttribute(holds ? static_cast<int32_t>(TableValues) : Kx858Absent,
                                             "m_eeprom2LookUpSize", "eeprom2LookUpSize", *control);
    try {
        m_attributes.AddAttribute(m_eeprom2Size.get());
        m_attributes.AddAttribute(m_eeprom2LookUpSize.get());
        if (holds || desc.GetLimit8Bits()) {
            // Boards with more ADCs than slots get tables for the first eight.
            const int32_t count = std::clamp(desc.GetADCNbr(), 0, NbrTables);
            for (int32_t index = 0; index < count; ++index) {
                m_tables[static_cast<size_t>(index)] = std::make_unique<TRcTOR866LookUpTable>(
                    index, desc.GetNbrOfDataBits(), desc.GetLimit8Bits());
            }
        }
    } catch (...) {
        // No destructor runs for an EEPROM whose construction threw.
        RemoveAttributes();
        throw;
    }
}

DDrLogicDevEEPROM_SPI_KX858::~DDrLogicDevEEPROM_SPI_KX858()
{
    RemoveAttributes();
}

void DDrLogicDevEEPROM_SPI_KX858::RemoveAttributes()
{
    m_attributes.RemoveAttribute(m_eeprom2LookUpSize.get());
    m_attributes.RemoveAttribute(m_eeprom2Size.get());
}

bool DDrLogicDevEEPROM_SPI_KX858::HoldsTables() const
{
    return m_desc.GetAdditionnalEeprom() == KindLookUpTables;
}

TRcTOR866LookUpTable* DDrLogicDevEEPROM_SPI_KX858::GetTor866LookUp(int32_t index) const
{
    if (index < 0 || index >= NbrTables) {
        return nullptr;
    }
    return m_tables[static_cast<size_t>(index)].get();
}

DDrStatus DDrLogicDevEEPROM_SPI_KX858::WriteLookUpTable(int32_t index, uint32_t count, const int32_t* values,
                                                        bool toEeprom)
{
    if (!HoldsTables()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    TRcTOR866LookUpTable* const table = GetTor866LookUp(index);
    if (table == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (count != TableValues) {
        return VI_ERROR_PARAMETER4;
    }
    if (values == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    DDrStatus status(VI_SUCCESS);
    if (toEeprom) {
        status = WriteMarkedTable(index, values);
    }
    if (Kx858NoError(status)) {
        std::transform(values, values + TableValues, table->GetValues(),
                       [](int32_t value) { return static_cast<uint32_t>(value); });
        table->SetLoaded(false);
    }
    return status;
}

// One marker stands for all the tables, and a table takes many page
// writes: the marker is cleared before them and set after them, so that a
// write that stops part-way leaves tables that read as absent instead of a
// marked mixture of old and new values. The next whole write marks them
// again.
int32_t DDrLogicDevEEPROM_SPI_KX858::WriteMarkedTable(int32_t index, const int32_t* values)
{
    const auto cleared = static_cast<int32_t>(Kx858NoMarker);
    if (const int32_t code = Write(0, 1, 32, Kx858Verified, &cleared); !Kx858NoError(DDrStatus(code))) {
        return code;
    }
    if (const int32_t code = Write(TableAddress(index), TableValues, 16, Kx858Verified, values);
        !Kx858NoError(DDrStatus(code))) {
        return code;
    }
    const auto marker = static_cast<int32_t>(TablesMarker);
    return Write(0, 1, 32, Kx858Verified, &marker);
}

int32_t DDrLogicDevEEPROM_SPI_KX858::ReadLookUpTable(int32_t index, uint32_t count, int32_t* values)
{
    if (!HoldsTables()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (count != TableValues) {
        return VI_ERROR_PARAMETER4;
    }
    if (values == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    int32_t marker = 0;
    if (Read(0, 1, 32, &marker) != VI_SUCCESS || static_cast<uint32_t>(marker) != TablesMarker) {
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    }
    // The values come one request after another: a read the module refused
    // part way gives the caller none of them, not the first ones beside the
    // error.
    std::vector<int32_t> scratch(TableValues);
    const int32_t code = Read(TableAddress(index), TableValues, 16, scratch.data());
    if (Kx858NoError(DDrStatus(code))) {
        std::copy(scratch.begin(), scratch.end(), values);
    }
    return code;
}

DDrStatus DDrLogicDevEEPROM_SPI_KX858::PreloadLookUpTables()
{
    DDrStatus status(VI_SUCCESS);
    if (!HoldsTables()) {
        return status;
    }
    for (int32_t index = 0; index < NbrTables; ++index) {
        TRcTOR866LookUpTable* const table = GetTor866LookUp(index);
        if (table == nullptr) {
            continue;
        }
        // A read that fails part-way must not leave the table half the
        // EEPROM's and half what it held: the next configuration writes the
        // table into the digitizers as it stands.
        std::array<int32_t, TableValues> values{};
        const DDrStatus read(ReadLookUpTable(index, TableValues, values.data()));
        if (Kx858NoError(read)) {
            std::transform(values.begin(), values.end(), table->GetValues(),
                           [](int32_t value) { return static_cast<uint32_t>(value); });
        }
        status.KeepWorse(read);
        table->SetLoaded(false);
    }
    return status;
}
