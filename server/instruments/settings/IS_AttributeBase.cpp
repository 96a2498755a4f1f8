#include "IS_AttributeBase.h"

#include "IS_InstrumentBase.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "Z_CLocaleScope.h"
#include "Z_Property.h"

#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

IS_AttributeBase::IS_AttributeBase(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                                   RangeBuilder rangeBuilder)
    : IS_AttributeBase(-1, name, setter, getter, range, rangeBuilder)
{}

IS_AttributeBase::IS_AttributeBase(int32_t channel, const Z_String& name, Accessor setter, Accessor getter,
                                   const char* range, RangeBuilder rangeBuilder)
    : m_channel(channel), m_name(name), m_setter(setter), m_getter(getter), m_rangeBuilder(rangeBuilder)
{
    if (range != nullptr && *range != '\0') {
        m_range = Z_Property::FromText(range);
    }
}

IS_AttributeBase::~IS_AttributeBase() = default;

void IS_AttributeBase::SetFunctions(Function setFunction, Function getFunction)
{
    m_setFunction = setFunction;
    m_getFunction = getFunction;
}

int32_t IS_AttributeBase::ChannelOfPrefix(const Z_String& prefix)
{
    const char* open = std::strchr(prefix.Data(), '<');
    if (open == nullptr) {
        return 0;
    }
    const char* word = open + 1;
    if (std::strcmp(word, "common>") == 0) {
        return -1;
    }
    if (std::strcmp(word, "veto>") == 0) {
        return -2;
    }
    int sign = 1;
    if (std::strncmp(word, "ch", 2) == 0) {
        word += 2;
    } else if (std::strncmp(word, "ext", 3) == 0) {
        word += 3;
        sign = -1;
    }
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(word, &end, 10);
    if (end == word || errno == ERANGE || number > INT32_MAX || number < -static_cast<long long>(INT32_MAX)) {
        return 0;
    }
    return static_cast<int32_t>(sign * number);
}

bool IS_AttributeBase::NumberFromText(const Z_String& text, double* value)
{
    if (text.IsEmpty()) {
        return true;
    }
    const char* begin = text.Data();
    char* end = nullptr;
    double number = 0.0;
    {
        // Clients send their numbers with a decimal point whatever the
        // server program's locale.
        const Z_CLocaleScope cLocale;
        number = std::strtod(begin, &end);
    }
    while (end != begin && *end == ' ') {
        ++end;
    }
    if (end == begin || *end != '\0' || std::isnan(number)) {
        return false;
    }
    // The settings round every value they pass to the digits they report
    // and save; a number that comes as text is written with those digits
    // too, so that a saved configuration puts back the value in force.
    *value = IS_RoundToDigits(number, IS_ReportedDigits);
    return true;
}

int32_t IS_AttributeBase::Guarded(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                  double* value, Z_String* text, Function function, Accessor accessor)
{
    if (function == nullptr && accessor == nullptr) {
        return IS_Status::NotSupported;
    }
    const int32_t lockStatus = instrument->LockSession();
    // Given back however the access ends: one that runs out of memory
    // inside the driver's call would keep the session locked for good, and
    // every other thread's LockSession (the instrument's acquisition worker)
    // waiting.
    const auto unlock = qScopeGuard([instrument] { instrument->UnlockSession(); });
    if (lockStatus != 0) {
        return lockStatus;
    }
    int32_t status = 0;
    for (int32_t attempt = 0; attempt < MaxAttempts; ++attempt) {
        status = function != nullptr ? function(handle, channel, value, text)
                                     : (instrument->*accessor)(channel, value, text);
        if (status == 0 || !instrument->IsRetryStatus(status)) {
            break;
        }
    }
    return status;
}

int32_t IS_AttributeBase::Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                              double* value, Z_String* text)
{
    return Set(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeBase::Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                              Z_String* text)
{
    if (m_readOnly) {
        return IS_Status::AttributeReadOnly;
    }
    if (m_numberFromText) {
        // The values these attributes keep are written into the settings
        // tree, where an infinity does not read back as the number it was.
        if (!NumberFromText(*text, value) || !std::isfinite(*value)) {
            return IS_Status::PropertyNotWritable;
        }
        text->Clear();
    }
    return Guarded(instrument, handle, channel, value, text, m_setFunction, m_setter);
}

int32_t IS_AttributeBase::Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                              double* value, Z_String* text)
{
    return Get(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeBase::Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                              Z_String* text)
{
    return Guarded(instrument, handle, channel, value, text, m_getFunction, m_getter);
}

int32_t IS_AttributeBase::Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                                Z_Property* out)
{
    return Range(instrument, handle, ChannelOfPrefix(prefix), out);
}

int32_t IS_AttributeBase::Range(IS_InstrumentBase* instrument, uint32_t, int32_t channel, Z_Property* out)
{
    out->AddProperty("name", m_name);
    if (m_readOnly) {
        out->AddProperty("rangeType", Z_String("readOnly"));
        return IS_Status::AttributeReadOnly;
    }
    if (!m_range || m_range->Type() == Z_Property::Z_PropertyType::Invalid) {
        out->AddProperty("rangeType", Z_String("noRange"));
        return IS_Status::NoRange;
    }
    out->AddProperty(*m_range);
    if (m_rangeBuilder == nullptr) {
        return 0;
    }
    const int32_t lockStatus = instrument->LockSession();
    const auto unlock = qScopeGuard([instrument] { instrument->UnlockSession(); });
    if (lockStatus != 0) {
        return lockStatus;
    }
    int32_t status = 0;
    for (int32_t attempt = 0; attempt < MaxAttempts; ++attempt) {
        status = (instrument->*m_rangeBuilder)(channel, out);
        if (status == 0 || !instrument->IsRetryStatus(status)) {
            break;
        }
    }
    return status;
}

int32_t IS_AttributeBase::ReadDirect(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                     double* value, Z_String* text, bool getterFirst) const
{
    if (m_getter != nullptr && (getterFirst || m_getFunction == nullptr)) {
        return (instrument->*m_getter)(channel, value, text);
    }
    if (m_getFunction != nullptr) {
        return m_getFunction(handle, channel, value, text);
    }
    return IS_Status::NotSupported;
}

Z_Property& IS_AttributeBase::AppendNumber(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                           int32_t channel, bool getterFirst) const
{
    double value = 0.0;
    Z_String text;
    if (ReadDirect(instrument, handle, channel, &value, &text, getterFirst) == 0) {
        out.AddProperty(m_name, IS_RoundToDigits(value, IS_ReportedDigits));
    }
    return out;
}

Z_Property& IS_AttributeBase::AppendText(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                         int32_t channel, bool getterFirst) const
{
    double value = 0.0;
    Z_String text;
    if (ReadDirect(instrument, handle, channel, &value, &text, getterFirst) == 0) {
        out.AddProperty(m_name, text);
    }
    return out;
}
