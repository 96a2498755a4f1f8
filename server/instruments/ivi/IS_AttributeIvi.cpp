#include "IS_AttributeIvi.h"

#include "IS_InstrumentIviScope.h"
#include "IS_IviLibraries.h"
#include "IS_ReportStatus.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "UTlFunc.h"
#include "Z_Property.h"

#include <QScopeGuard>
#include <QString>

#include <array>
#include <cmath>

namespace {

constexpr int32_t ReadOnlyFlag = 0x10;
constexpr int32_t Attempts = IS_AttributeBase::MaxAttempts;
constexpr int32_t DiscreteTable = 0;
constexpr int32_t RangedTable = 1;
constexpr int32_t CoercedTable = 2;
// A coerced value is written as every range description of the server
// writes one: the exponent form with this many decimals.
constexpr unsigned CoercedDigits = 15;

double Rounded(double value)
{
    return value == 0.0 ? 0.0 : IS_RoundToDigits(value, 12);
}

Z_String Latin1(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

// The session lock of the instrument around an access: a failed lock
// still unlocks, and so does an access that runs out of memory, whose hold
// kept would leave every other thread's LockSession waiting for good.
template <typename Work> int32_t Locked(IS_InstrumentBase* instrument, Work work)
{
    int32_t status = instrument->LockSession();
    const auto unlock = qScopeGuard([instrument] { instrument->UnlockSession(); });
    if (status >= 0) {
        status = work();
    }
    return status;
}

template <typename Call> int32_t Retried(IS_InstrumentBase* instrument, Call call)
{
    int32_t status = 0;
    for (int32_t attempt = 0; attempt < Attempts; ++attempt) {
        status = call();
        if (status == 0 || !instrument->IsRetryStatus(status)) {
            break;
        }
    }
    return status;
}

} // namespace

IS_AttributeIvi::IS_AttributeIvi(uint32_t session, uint32_t iviAttributeId, const Z_String& name,
                                 Accessor setter, Accessor getter, std::unique_ptr<Z_Property> fixedRange,
                                 RangeBuilder rangeBuilder, bool negativeChannelsAllowed)
    : IS_AttributeBase(name, setter, getter, nullptr, rangeBuilder), m_iviId(iviAttributeId),
      m_negativeChannelsAllowed(negativeChannelsAllowed), m_hasSetter(setter != nullptr),
      m_hasGetter(getter != nullptr), m_fixedRange(std::move(fixedRange))
{
    ViStatus status = IS_IviLibraries::LockSession(session);
    if (status >= 0) {
        ViInt32 type = TypeUnknown;
        status = IS_IviLibraries::GetAttributeType(session, m_iviId, &type);
        if (status >= 0) {
            m_iviType = type;
        }
    }
    if (status >= 0) {
        ViInt32 flags = 1;
        status = IS_IviLibraries::GetAttributeFlags(session, m_iviId, &flags);
        if (status >= 0) {
            m_iviFlags = flags;
            SetReadOnly((flags & ReadOnlyFlag) != 0);
        }
    }
    if (status >= 0) {
        ViConstString repCap = nullptr;
        status = IS_IviLibraries::GetAttributeRepCapName(session, m_iviId, &repCap);
        if (status >= 0) {
            m_perChannel = repCap != nullptr && *repCap != '\0';
        }
    }
    IS_IviLibraries::UnlockSession(session);
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("Ctor:attribute '%1'").arg(QString::fromLatin1(Name().Data())),
                        session, status, __FILE__, __LINE__);
    }
}

IS_AttributeIvi::~IS_AttributeIvi() = default;

bool IS_AttributeIvi::ChannelRepCapName(IS_InstrumentBase* instrument, int32_t channel,
                                        std::string& name) const
{
    name.clear();
    if (channel < 0 && !m_negativeChannelsAllowed) {
        return false;
    }
    if (m_perChannel) {
        const auto* scope = dynamic_cast<const IS_InstrumentIviScope*>(instrument);
        if (scope != nullptr) {
            name = scope->ChannelName(channel);
        }
    }
    return true;
}

int32_t IS_AttributeIvi::WriteDirect(uint32_t handle, const char* channel, double value,
                                     const Z_String& text) const
{
    switch (m_iviType) {
    case TypeInt32:
        return IS_IviLibraries::SetAttributeViInt32(handle, channel, m_iviId,
                                                    static_cast<ViInt32>(std::trunc(value)));
    case TypeReal64:
        return IS_IviLibraries::SetAttributeViReal64(handle, channel, m_iviId, value);
    case TypeString:
        return IS_IviLibraries::SetAttributeViString(handle, channel, m_iviId, text.Data());
    case TypeBoolean:
        return IS_IviLibraries::SetAttributeViBoolean(handle, channel, m_iviId, value != 0.0 ? 1 : 0);
    default:
        return IS_Status::UnknownValueType;
    }
}

int32_t IS_AttributeIvi::ReadDirect(uint32_t handle, const char* channel, double* value, Z_String* text) const
{
    switch (m_iviType) {
    case TypeInt32: {
        ViInt32 number = 0;
        const ViStatus status = IS_IviLibraries::GetAttributeViInt32(handle, channel, m_iviId, &number);
        if (status >= 0) {
            *value = number;
        }
        return status;
    }
    case TypeReal64: {
        ViReal64 number = 0.0;
        const ViStatus status = IS_IviLibraries::GetAttributeViReal64(handle, channel, m_iviId, &number);
        if (status >= 0) {
            *value = number;
        }
        return status;
    }
    case TypeString: {
        std::array<ViChar, 256> buffer = {};
        const ViStatus status = IS_IviLibraries::GetAttributeViString(
            handle, channel, m_iviId, static_cast<ViInt32>(buffer.size()), buffer.data());
        buffer.back() = '\0';
        if (status >= 0) {
            *text = buffer.data();
        }
        return status;
    }
    case TypeBoolean: {
        ViBoolean flag = 0;
        const ViStatus status = IS_IviLibraries::GetAttributeViBoolean(handle, channel, m_iviId, &flag);
        if (status >= 0) {
            *value = flag != 0 ? 1.0 : 0.0;
        }
        return status;
    }
    default:
        return IS_Status::UnknownValueType;
    }
}

int32_t IS_AttributeIvi::Set(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                             double* value, Z_String* text)
{
    return Set(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeIvi::Set(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                             Z_String* text)
{
    if (IsReadOnly()) {
        return IS_Status::AttributeReadOnly;
    }
    std::string repCap;
    if (!ChannelRepCapName(instrument, channel, repCap)) {
        *text = "n/a";
        return 0;
    }
    // An accessor may name its values with words (a coupling, a slope), but
    // a real value has none: its text is a number whichever way it is
    // written, and one that is none is not taken for 0. A NaN is no number
    // either, as a text or as the real a configuration gives.
    const bool numeric = HasSetter()
                             ? m_iviType == TypeReal64
                             : m_iviType == TypeInt32 || m_iviType == TypeReal64 || m_iviType == TypeBoolean;
    double number = *value;
    if (numeric && (!NumberFromText(*text, &number) || std::isnan(number))) {
        return IS_Status::PropertyNotWritable;
    }
    if (!HasSetter() && m_iviType == TypeInt32 && !UTlFunc::TruncFits_f64Tos32(number)) {
        return IS_Status::PropertyNotWritable;
    }
    *value = number;
    // The number stands for the text from here on, as for every numeric
    // attribute: the settings compare the value with the one in force, so
    // that a text naming that value again is no change.
    if (numeric) {
        text->Clear();
    }
    int32_t status = 0;
    if (HasSetter()) {
        status = IS_AttributeBase::Set(instrument, handle, channel, value, text);
    } else {
        status = Locked(instrument, [&] {
            return Retried(instrument, [&] { return WriteDirect(handle, repCap.c_str(), number, *text); });
        });
    }
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("Set:attribute '%1'").arg(QString::fromLatin1(Name().Data())), handle,
                        status, __FILE__, __LINE__);
    }
    return status;
}

int32_t IS_AttributeIvi::Get(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                             double* value, Z_String* text)
{
    return Get(instrument, handle, ChannelOfPrefix(prefix), value, text);
}

int32_t IS_AttributeIvi::Get(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, double* value,
                             Z_String* text)
{
    std::string repCap;
    if (!ChannelRepCapName(instrument, channel, repCap)) {
        *text = "n/a";
        return 0;
    }
    int32_t status = 0;
    if (m_hasGetter) {
        status = IS_AttributeBase::Get(instrument, handle, channel, value, text);
    } else {
        status = Locked(instrument, [&] {
            return Retried(instrument, [&] { return ReadDirect(handle, repCap.c_str(), value, text); });
        });
    }
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("Get:attribute '%1'").arg(QString::fromLatin1(Name().Data())), handle,
                        status, __FILE__, __LINE__);
    }
    return status;
}

Z_Property& IS_AttributeIvi::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                        int32_t channel)
{
    double value = 0.0;
    Z_String text;
    std::string source;
    const int32_t status = Locked(instrument, [&] {
        return Retried(instrument, [&] {
            if (!m_hasGetter && m_iviId == TriggerSourceId) {
                std::string repCap;
                if (!ChannelRepCapName(instrument, channel, repCap)) {
                    text = "n/a";
                    return 0;
                }
                const int32_t read = ReadDirect(handle, repCap.c_str(), &value, &text);
                source = text.Data();
                return read;
            }
            return Get(instrument, handle, channel, &value, &text);
        });
    });
    if (status >= 0) {
        value = Rounded(value);
        if (m_iviId == ChannelEnabledId) {
            out.AddProperty(Name(),
                            Z_String(static_cast<int16_t>(std::trunc(value)) != 0 ? "enabled" : "disabled"));
        } else if (m_iviId == TriggerSourceId) {
            bool on = false;
            if (m_hasGetter) {
                on = Z_String("On") == text;
            } else {
                // Read straight from the driver: the scope's own name of the
                // source, through the one channel-name list.
                std::string expected = "VAL_EXTERNAL";
                if (channel > 0) {
                    const auto* scope = dynamic_cast<const IS_InstrumentIviScope*>(instrument);
                    expected = scope != nullptr ? scope->ChannelName(channel) : std::string();
                }
                on = (channel == -1 || channel > 0) && !expected.empty() && source == expected;
            }
            out.AddProperty(Name(), Z_String(on ? "On" : "Off"));
        } else if (m_iviType == TypeInt32) {
            // A getter's number may come from a scope's reply: one that no
            // 32-bit integer holds is no value of this attribute.
            if (UTlFunc::TruncFits_f64Tos32(value)) {
                out.AddProperty(Name(), static_cast<int32_t>(std::trunc(value)));
            }
        } else if (m_iviType == TypeReal64) {
            out.AddProperty(Name(), value);
        } else if (m_iviType == TypeBoolean) {
            out.AddProperty(Name(), static_cast<int32_t>(static_cast<int16_t>(std::trunc(value))));
        } else {
            out.AddProperty(Name(), text);
        }
    }
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("PropertyOf:attribute '%1'").arg(QString::fromLatin1(Name().Data())),
                        handle, status, __FILE__, __LINE__);
    }
    return out;
}

int32_t IS_AttributeIvi::Range(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& prefix,
                               Z_Property* out)
{
    return Range(instrument, handle, m_perChannel ? ChannelOfPrefix(prefix) : 0, out);
}

int32_t IS_AttributeIvi::Range(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                               Z_Property* out)
{
    if (m_fixedRange) {
        out->AddProperty(*m_fixedRange);
        return 0;
    }
    std::string repCap;
    if (!ChannelRepCapName(instrument, channel, repCap)) {
        return 0;
    }
    int32_t status = Locked(instrument, [&] {
        IviRangeTable* table = nullptr;
        const int32_t read = Retried(instrument, [&] {
            const ViStatus attempt =
                IS_IviLibraries::GetAttrRangeTable(handle, repCap.c_str(), m_iviId, &table);
            if (attempt != 0) {
                IS_ReportStatus(QStringLiteral("Ivi_GetAttrRangeTable %1, %2")
                                    .arg(QString::fromLatin1(repCap.c_str()), QString::number(m_iviId)),
                                handle, attempt, __FILE__, __LINE__);
            }
            return attempt;
        });
        if (read != 0) {
            out->AddProperty("rangeType", Z_String("invalid"));
            return read;
        }
        if (table == nullptr) {
            out->AddProperty("rangeType", Z_String("noRange"));
            return IS_Status::NoRangeTable;
        }
        out->AddProperty("name", Name());
        const char* type = m_iviType == TypeInt32 || m_iviType == TypeBoolean ? "long"
                           : m_iviType == TypeReal64                          ? "double"
                           : m_iviType == TypeString                          ? "string"
                                                                              : "unknown";
        out->AddProperty("attrType", Z_String(type));
        out->AddProperty("prefix", Z_String(channel != 0 ? "channel" : "none"));
        if (IsReadOnly()) {
            out->AddProperty("rangeType", Z_String("readOnly"));
            return IS_Status::AttributeReadOnly;
        }
        out->AddProperty("rangeType", Z_String(table->type == RangedTable ? "ranges" : "discrete"));
        int32_t count = 0;
        for (const IviRangeTableEntry* entry = table->rangeValues;
             entry != nullptr && entry->cmdString != IVI_RANGE_TABLE_END_STRING; ++entry) {
            ++count;
            const Z_String key = Latin1(QString::number(count));
            if (table->type == RangedTable) {
                Z_Property* node = out->AddProperty(key);
                node->AddProperty("min", Rounded(entry->discreteOrMinValue));
                node->AddProperty("max", Rounded(entry->maxValue));
                node->AddProperty("step", Rounded(entry->coercedValue));
            } else if (table->type == CoercedTable) {
                out->AddProperty(key, Z_String(entry->coercedValue, CoercedDigits));
            } else if (table->type == DiscreteTable && entry->cmdString != nullptr &&
                       *entry->cmdString != '\0') {
                out->AddProperty(key, Z_String(entry->cmdString));
            } else if (m_iviType == TypeInt32 || m_iviType == TypeBoolean) {
                // Six digits would write a record length of 1048576 as
                // 1.04858e+06: a client reads it back as another length, and
                // an integer reader of the range as no number at all.
                out->AddProperty(key,
                                 Latin1(QString::asprintf("%.12g", std::trunc(entry->discreteOrMinValue))));
            } else if (m_iviType == TypeReal64) {
                // With the 12 digits the attribute values have, so that a
                // value offered is one the scope lists.
                out->AddProperty(key, Latin1(QString::asprintf("%.12g", entry->discreteOrMinValue)));
            } else {
                out->AddProperty(key, Z_String(""));
            }
        }
        out->AddProperty("count", count);
        return 0;
    });
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("Range:attribute '%1'").arg(QString::fromLatin1(Name().Data())),
                        handle, status, __FILE__, __LINE__);
    }
    return status;
}
