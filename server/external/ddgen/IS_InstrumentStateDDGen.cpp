#include "IS_InstrumentStateDDGen.h"

#include "Z_Property.h"

#include <QLatin1String>

namespace {

constexpr uint16_t PowerSupplyBit = 0x100;

uint16_t UInt16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

int32_t Bit(uint16_t word, int bit)
{
    return (word >> bit) & 1;
}

} // namespace

IS_InstrumentStateDDGen::IS_InstrumentStateDDGen(int32_t nbrModules) : IS_InstrumentStateBase(nbrModules) {}

IS_InstrumentStateDDGen::Fields IS_InstrumentStateDDGen::Decode(const StatusBlock& block)
{
    const uint8_t* data = block.data();
    Fields fields;
    fields.alimentationFault = data[0];
    fields.receptionFault = data[1];
    fields.synchronisationFault = data[2];
    fields.inhibitionFault = data[3];
    fields.triggerStatus = UInt16(data + 8);
    fields.temperature = static_cast<int16_t>(UInt16(data + 10));
    fields.plus2V = static_cast<int16_t>(UInt16(data + 12));
    fields.plus3V = static_cast<int16_t>(UInt16(data + 14));
    fields.plus2VPci = static_cast<int16_t>(UInt16(data + 16));
    fields.minus6V = static_cast<int16_t>(UInt16(data + 18));
    return fields;
}

void IS_InstrumentStateDDGen::SetStatusBlock(const StatusBlock& block)
{
    const Fields fields = Decode(block);
    const std::lock_guard lock(m_deviceMutex);
    m_fields = fields;
}

void IS_InstrumentStateDDGen::SetTriggerStatus(uint16_t status)
{
    const std::lock_guard lock(m_deviceMutex);
    m_fields.triggerStatus = status;
}

void IS_InstrumentStateDDGen::SetStatusWord(uint16_t word)
{
    const std::lock_guard lock(m_deviceMutex);
    m_statusWord = word;
}

Z_Property& IS_InstrumentStateDDGen::AsProperty(Z_Property& property)
{
    IS_InstrumentStateBase::AsProperty(property);
    const std::lock_guard lock(m_deviceMutex);
    Z_Property* device = property.AddProperty("GFT1208");
    device->AddProperty("cr_dec", static_cast<int32_t>(m_fields.triggerStatus));
    device->AddProperty("defaut_alim", static_cast<int32_t>(m_fields.alimentationFault));
    device->AddProperty("defaut_inhibition", static_cast<int32_t>(m_fields.inhibitionFault));
    device->AddProperty("defaut_reception", static_cast<int32_t>(m_fields.receptionFault));
    device->AddProperty("default_synchro", static_cast<int32_t>(m_fields.synchronisationFault));
    device->AddProperty("m6v", static_cast<int32_t>(m_fields.minus6V));
    device->AddProperty("p2v", static_cast<int32_t>(m_fields.plus2V));
    device->AddProperty("p3v", static_cast<int32_t>(m_fields.plus3V));
    device->AddProperty("p2vpci", static_cast<int32_t>(m_fields.plus2VPci));
    device->AddProperty("temp", static_cast<int32_t>(m_fields.temperature));
    device->AddProperty("ps", static_cast<int32_t>(m_statusWord & PowerSupplyBit));
    device->AddProperty("opt_rcv", Bit(m_statusWord, 9));
    device->AddProperty("opt_sync", Bit(m_statusWord, 10));
    device->AddProperty("brd_inhib", Bit(m_statusWord, 11));
    device->AddProperty("opt_los", Bit(m_statusWord, 12) & Bit(m_statusWord, 13));
    device->AddProperty("brd_armed", Bit(m_statusWord, 14));
    return property;
}

bool IS_InstrumentStateDDGen::IsBusy()
{
    // The flag clients read must follow the wider rule too, or the GUI
    // offers the attributes for writing while the device generates.
    const bool busy = IS_InstrumentStateBase::IsBusy() || RunMode() != QLatin1String("Stop");
    SetReadOnlyAttrs(busy);
    return busy;
}
