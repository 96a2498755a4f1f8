#include "IS_AttributeMv.h"

#include "IS_InstrumentBase.h"
#include "IS_RangeTableProperty.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "MvAttributes.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "Z_Property.h"

#include <cmath>
#include <vector>

namespace {

// A text is first read into the room most texts need; a longer one (a
// calibration folder deep in a tree) is read again into a buffer twice as
// large, up to a bound, since the driver writes nothing into a buffer that
// the whole text does not fit.
constexpr size_t FirstTextBufferSize = 256;
constexpr size_t MostTextBufferSize = size_t{1} << 20;

ViStatus ReadText(uint32_t handle, int32_t channel, const char* name, Z_String& text)
{
    std::vector<ViChar> buffer(FirstTextBufferSize, '\0');
    for (;;) {
        const ViStatus status = Morvn_getAttributeString(handle, channel, name, buffer.data(),
                                                         static_cast<ViInt32>(buffer.size()));
        if (status == 0) {
            text = buffer.data();
        }
        if (status != MORVANE_ERROR_BUFFER_OVERFLOW || buffer.size() >= MostTextBufferSize) {
            return status;
        }
        buffer.assign(2 * buffer.size(), '\0');
    }
}

} // namespace

IS_AttributeMv::IS_AttributeMv(const Z_String& name, const MvAttrDescStruct& descriptor, bool anySource)
    : IS_AttributeBase(name, nullptr, nullptr, nullptr, nullptr),
      m_valueType(descriptor.type == Integer && descriptor.hasStringValue ? Text : descriptor.type),
      m_access(descriptor.access), m_category(descriptor.category),
      m_perChannel(descriptor.category == MvAttrCategoryChannel),
      m_hasRangeTable(descriptor.hasRangeTable != 0), m_anySource(anySource)
{
    SetReadOnly(m_access == MvAttrAccessReadOnly);
}

Z_Property& IS_AttributeMv::PropertyOf(Z_Property& out, IS_InstrumentBase*, uint32_t handle, int32_t channel)
{
    const char* name = Name().Data();
    if (m_valueType == Integer) {
        ViInt32 value = 0;
        if (Morvn_getAttributeLong(handle, channel, name, &value) == 0) {
            out.AddProperty(Name(), static_cast<int32_t>(value));
        }
    } else if (m_valueType == Real) {
        ViReal64 value = 0.0;
        if (Morvn_getAttributeDouble(handle, channel, name, &value) == 0) {
            out.AddProperty(Name(), IS_RoundToDigits(value, IS_ReportedDigits));
        }
    } else if (m_valueType == Text) {
        Z_String text;
        if (ReadText(handle, channel, name, text) == 0) {
            out.AddProperty(Name(), text);
        }
    }
    return out;
}

int32_t IS_AttributeMv::Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                            double* value, Z_String* text)
{
    return Set(instrument, handle, ChannelOf(prefix), value, text);
}

int32_t IS_AttributeMv::Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                            Z_String* text)
{
    if (IsReadOnly()) {
        return IS_Status::AttributeReadOnly;
    }
    const int32_t status = Write(handle, channel, value, text);
    if (status >= 0 && m_writtenHook != nullptr && instrument != nullptr && m_valueType != Text) {
        (instrument->*m_writtenHook)(channel, *value, status);
    }
    // A warning (the driver adapted the value) is a write that took place:
    // what depends on the setting follows it too, and the warning stays the
    // answer unless the follow-up fails.
    if (status >= 0 && m_postSetHook != nullptr && instrument != nullptr) {
        const int32_t followed = (instrument->*m_postSetHook)(channel);
        return followed != 0 ? followed : status;
    }
    return status;
}

int32_t IS_AttributeMv::Write(uint32_t handle, int32_t channel, double* value, Z_String* text) const
{
    const char* name = Name().Data();
    if (m_valueType == Text) {
        return Morvn_setAttributeString(handle, channel, name, text->Data());
    }
    if (m_valueType != Integer && m_valueType != Real) {
        return IS_Status::UnknownValueType;
    }
    if (!NumberFromText(*text, value) || std::isnan(*value)) {
        return IS_Status::PropertyNotWritable;
    }
    text->Clear();
    if (m_valueType == Real) {
        return Morvn_setAttributeDouble(handle, channel, name, *value);
    }
    if (!UTlFunc::TruncFits_f64Tos32(*value)) {
        return IS_Status::PropertyNotWritable;
    }
    return Morvn_setAttributeLong(handle, channel, name, static_cast<ViInt32>(*value));
}

int32_t IS_AttributeMv::Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                            double* value, Z_String* text)
{
    return Get(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeMv::Get(IS_InstrumentBase*, uint32_t handle, int32_t channel, double* value,
                            Z_String* text)
{
    if (!m_perChannel) {
        if (channel < 0 && !m_anySource) {
            *text = "n/a";
            return 0;
        }
        channel = 0;
    }
    const char* name = Name().Data();
    if (m_valueType == Integer) {
        ViInt32 number = 0;
        const ViStatus status = Morvn_getAttributeLong(handle, channel, name, &number);
        *value = status == 0 ? static_cast<double>(number) : 0.0;
        return status;
    }
    if (m_valueType == Real) {
        ViReal64 number = 0.0;
        const ViStatus status = Morvn_getAttributeDouble(handle, channel, name, &number);
        if (status == 0) {
            *value = number;
        }
        return status;
    }
    if (m_valueType == Text) {
        return ReadText(handle, channel, name, *text);
    }
    return IS_Status::UnknownValueType;
}

int32_t IS_AttributeMv::Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                              Z_Property* out)
{
    return Range(instrument, handle, ChannelOf(prefix), out);
}

int32_t IS_AttributeMv::Range(IS_InstrumentBase*, uint32_t handle, int32_t channel, Z_Property* out)
{
    out->AddProperty("name", Name());
    out->AddProperty("attrType", Z_String(IS_AttributeTypeName(m_valueType)));
    out->AddProperty("prefix", Z_String(m_category == MvAttrCategoryChannel ? "channel" : "none"));
    if (IsReadOnly()) {
        out->AddProperty("rangeType", Z_String("readOnly"));
        return IS_Status::AttributeReadOnly;
    }
    if (!m_hasRangeTable) {
        out->AddProperty("rangeType", Z_String("noRange"));
        return IS_Status::NoRangeTable;
    }
    IviRangeTable table{};
    const ViStatus status = Morvn_getAttributeRangeTable(handle, channel, Name().Data(), &table);
    if (status != 0) {
        return status;
    }
    IS_AppendRangeTable(*out, table);
    return 0;
}
