#include "IS_AttributeDDGen.h"

#include "IS_GftAttributeMapper.h"
#include "IS_InstrumentBase.h"
#include "IS_RangeTableProperty.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "MvAttributes.h"
#include "Z_Property.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr size_t AttributeTextSize = 256;

} // namespace

IS_AttributeDDGen::IS_AttributeDDGen(const Z_String& name, const MvAttrDescStruct& descriptor,
                                     bool triggerClass)
    : IS_AttributeBase(name, nullptr, nullptr, nullptr, nullptr),
      m_kind(descriptor.type == Long && descriptor.hasStringValue ? String : descriptor.type),
      m_access(descriptor.access), m_prefixKind(descriptor.category),
      m_perChannel(descriptor.category == MvAttrCategoryChannel), m_hasRange(descriptor.hasRangeTable != 0),
      m_triggerClass(triggerClass)
{
    SetReadOnly(m_access == MvAttrAccessReadOnly);
}

Z_Property& IS_AttributeDDGen::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                          int32_t channel)
{
    const char* name = Name().Data();
    if (m_kind == Long) {
        int32_t value = 0;
        if (IS_GftAttributeMapper::GftAccessLong(handle, channel, name, &value) == 0) {
            out.AddProperty(Name(), value);
        }
    } else if (m_kind == Double) {
        double value = 0.0;
        if (IS_GftAttributeMapper::GftReadDouble(handle, channel, name, &value) == 0) {
            out.AddProperty(Name(), IS_RoundToDigits(value, IS_ReportedDigits));
        }
    } else if (m_kind == String) {
        Z_String text;
        if (ReadText(instrument, handle, channel, &text) == 0) {
            out.AddProperty(Name(), text);
        }
    }
    return out;
}

int32_t IS_AttributeDDGen::Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                               double* value, Z_String* text)
{
    return Set(instrument, handle, ChannelOf(prefix), value, text);
}

int32_t IS_AttributeDDGen::Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                               Z_String* text)
{
    if (IsReadOnly()) {
        return IS_Status::AttributeReadOnly;
    }
    const int32_t status = Write(handle, channel, value, text);
    if (status == 0 && m_changeCallback != nullptr && instrument != nullptr) {
        return (instrument->*m_changeCallback)(channel);
    }
    return status;
}

int32_t IS_AttributeDDGen::Write(uint32_t handle, int32_t channel, double* value, Z_String* text) const
{
    const char* name = Name().Data();
    switch (m_kind) {
    case Long:
        return IS_GftAttributeMapper::GftAccessLong(handle, channel, name, nullptr);
    case Double:
        if (!NumberFromText(*text, value) || std::isnan(*value)) {
            return IS_Status::PropertyNotWritable;
        }
        text->Clear();
        return IS_GftAttributeMapper::GftWriteDouble(handle, channel, name, *value);
    case String: {
        const int32_t status = IS_GftAttributeMapper::GftWriteString(handle, channel, name, text->Data());
        if (status == 0) {
            // The text of the code written stands for the client's from
            // here on: the settings tell a change apart from the text in
            // force without regard to case, and the library does not.
            const std::string selected = IS_GftAttributeMapper::GftSelectedText(name, text->Data());
            if (!selected.empty()) {
                *text = selected.c_str();
            }
        }
        return status;
    }
    default:
        return IS_Status::UnknownValueType;
    }
}

int32_t IS_AttributeDDGen::Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                               double* value, Z_String* text)
{
    return Get(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeDDGen::Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                               Z_String* text)
{
    if (!m_perChannel) {
        if (channel < 0 && !m_triggerClass) {
            *text = "n/a";
            return 0;
        }
        channel = 0;
    }
    const char* name = Name().Data();
    switch (m_kind) {
    case Long:
        *value = 0.0;
        return IS_GftAttributeMapper::GftAccessLong(handle, channel, name, nullptr);
    case Double:
        return IS_GftAttributeMapper::GftReadDouble(handle, channel, name, value);
    case String:
        return ReadText(instrument, handle, channel, text);
    default:
        return IS_Status::UnknownValueType;
    }
}

int32_t IS_AttributeDDGen::ReadText(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                    Z_String* text) const
{
    const char* name = Name().Data();
    if (std::strcmp(name, "chUnits") == 0 && instrument != nullptr) {
        double unused = 0.0;
        return instrument->ChUnits(channel, &unused, text);
    }
    std::array<char, AttributeTextSize> buffer{};
    const int32_t status =
        IS_GftAttributeMapper::GftReadString(handle, channel, name, buffer.data(), buffer.size());
    if (status == 0) {
        *text = buffer.data();
    }
    return status;
}

int32_t IS_AttributeDDGen::Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                                 Z_Property* out)
{
    return Range(instrument, handle, ChannelOf(prefix), out);
}

int32_t IS_AttributeDDGen::Range(IS_InstrumentBase*, uint32_t, int32_t, Z_Property* out)
{
    out->AddProperty("name", Name());
    out->AddProperty("attrType", Z_String(IS_AttributeTypeName(m_kind)));
    out->AddProperty("prefix", Z_String(m_prefixKind == MvAttrCategoryChannel ? "channel" : "none"));
    if (IsReadOnly()) {
        out->AddProperty("rangeType", Z_String("readOnly"));
        return IS_Status::AttributeReadOnly;
    }
    if (!m_hasRange) {
        out->AddProperty("rangeType", Z_String("noRange"));
        return IS_Status::NoRangeTable;
    }
    IS_GftAttributeMapper::RangeTable table;
    const int32_t status = IS_GftAttributeMapper::GftAttributeRanges(Name().Data(), table);
    if (status != 0) {
        return status;
    }
    IS_AppendRangeTable(*out, table.Table());
    return 0;
}
