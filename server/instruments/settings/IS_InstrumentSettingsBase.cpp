#include "IS_InstrumentSettingsBase.h"

#include "IS_AttributeBase.h"
#include "IS_AttributeSoftwareNumeric.h"
#include "IS_AttributeSoftwareString.h"
#include "IS_Collector.h"
#include "IS_GetInstrumentInfoValue.h"
#include "IS_InstrumentBase.h"
#include "IS_NextSetupNumber.h"
#include "IS_RoundToDigits.h"
#include "IS_SoftwareSettingsBase.h"
#include "IS_Status.h"
#include "MV_StatusCollector.h"
#include "MV_StatusEmitter.h"
#include "Z_CLocaleScope.h"
#include "Z_Property.h"

#include <QString>

#include <cstring>
#include <new>
#include <strings.h>

namespace {

double Rounded(double value)
{
    return IS_RoundToDigits(value, IS_ReportedDigits);
}

bool IsInformationPrefix(const Z_String& prefix)
{
    return prefix == Z_String("<0>") || prefix == Z_String("<info>");
}

bool IsSoftware(const IS_AttributeBase& attribute)
{
    return dynamic_cast<const IS_AttributeSoftwareNumeric*>(&attribute) != nullptr ||
           dynamic_cast<const IS_AttributeSoftwareString*>(&attribute) != nullptr;
}

} // namespace

IS_InstrumentSettingsBase::IS_InstrumentSettingsBase()
    : m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("IS_InstrumentSettingsBase")))
{
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
}

IS_InstrumentSettingsBase::~IS_InstrumentSettingsBase()
{
    m_emitter.reset();
    m_index.clear();
    m_attributes.clear();
}

void IS_InstrumentSettingsBase::SplitName(const Z_String& qualifiedName, Z_String& prefix, Z_String& name)
{
    const char* text = qualifiedName.Data();
    const char* close = std::strchr(text, '>');
    if (std::strchr(text, '<') == nullptr || close == nullptr) {
        prefix = Z_String();
        name = qualifiedName;
        return;
    }
    const auto prefixLength = static_cast<unsigned>(close - text + 1);
    prefix = Z_String(text, prefixLength);
    name = Z_String(close + 1);
}

void IS_InstrumentSettingsBase::Insert(std::unique_ptr<IS_AttributeBase> attribute)
{
    const std::string key(attribute->Name().Data());
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_attributes[found->second] = std::move(attribute);
        return;
    }
    m_index.emplace(key, m_attributes.size());
    m_attributes.push_back(std::move(attribute));
}

void IS_InstrumentSettingsBase::TakeOverSoftwareAttributes(IS_SoftwareSettingsBase& software)
{
    for (std::unique_ptr<IS_AttributeBase>& attribute : software.TakeAttributes()) {
        if (FindAttribute(attribute->Name()) == nullptr) {
            Insert(std::move(attribute));
        }
    }
}

IS_AttributeBase* IS_InstrumentSettingsBase::FindAttribute(const Z_String& name) const
{
    const auto found = m_index.find(std::string(name.Data()));
    return found != m_index.end() ? m_attributes[found->second].get() : nullptr;
}

template <typename Where>
int32_t IS_InstrumentSettingsBase::Write(IS_AttributeBase& attribute, IS_InstrumentBase* instrument,
                                         uint32_t handle, const Where& where, double* value, Z_String* text)
{
    *value = Rounded(*value);
    const bool software = IsSoftware(attribute);
    double old = 0.0;
    Z_String oldText;
    const int32_t readStatus = attribute.Get(instrument, handle, where, &old, &oldText);
    if (readStatus != 0) {
        return readStatus;
    }
    const int32_t status = attribute.Set(instrument, handle, where, value, text);
    // A warning (the driver adapted the value) still wrote it: the change is
    // counted as for an exact value, and the warning is the answer. A
    // library whose failure codes are positive wrote nothing.
    const bool warning = instrument != nullptr ? instrument->IsWarningStatus(status) : status > 0;
    if (status != 0 && !warning) {
        return status;
    }
    // The instrument holds the value from here on: running out of memory
    // before the change is counted would leave it unseen by the clients,
    // and a saved configuration would keep the setup names of the former
    // values. The change is told apart without taking memory, and counted
    // before the instrument is told (the fast calibration it drops is
    // reported).
    double written = *value;
    const Z_String* writtenText = text;
    // An adapted write put another value than the one asked for in force:
    // that value decides, so that asking again for a value the module lacks
    // is no change (no client told, no fast calibration dropped). One that
    // cannot be read back, for want of memory too, leaves the asked one.
    double adapted = 0.0;
    Z_String adaptedText;
    if (status != 0) {
        try {
            if (attribute.Get(instrument, handle, where, &adapted, &adaptedText) == 0) {
                written = adapted;
                writtenText = &adaptedText;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    // Letter case is ignored as in the "C" locale: the one Qt takes from the
    // user for the program may leave 'I' and 'i' unpaired (Turkish).
    const bool changed =
        writtenText->IsEmpty() && Rounded(old) != Rounded(written)
            ? true
            : strcasecmp_l(writtenText->Data(), oldText.Data(), Z_CLocaleScope::CLocale()) != 0;
    if (changed) {
        ++m_changeCounter;
        if (!software) {
            instrument->NotifyAttributeChange();
            instrument->InvalidateFastCal();
        }
    }
    return status;
}

int32_t IS_InstrumentSettingsBase::SetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                                  const Z_String& qualifiedName, double* value,
                                                  Z_String* text)
{
    Z_String prefix;
    Z_String name;
    SplitName(qualifiedName, prefix, name);
    IS_AttributeBase* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        return IS_Status::UnknownAttribute;
    }
    return Write(*attribute, instrument, handle, prefix, value, text);
}

int32_t IS_InstrumentSettingsBase::SetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                            const Z_String& name, double* value, Z_String* text)
{
    IS_AttributeBase* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        return IS_Status::UnknownAttribute;
    }
    return Write(*attribute, instrument, handle, channel, value, text);
}

template <typename Where>
int32_t IS_InstrumentSettingsBase::ReadRounded(IS_InstrumentBase* instrument, uint32_t handle,
                                               const Where& where, const Z_String& name, double* value,
                                               Z_String* text)
{
    IS_AttributeBase* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        return IS_Status::UnknownAttribute;
    }
    const int32_t status = attribute->Get(instrument, handle, where, value, text);
    *value = Rounded(*value);
    return status;
}

int32_t IS_InstrumentSettingsBase::GetValueByPrefix(IS_InstrumentBase* instrument, uint32_t handle,
                                                    const Z_String& prefix, const Z_String& name,
                                                    double* value, Z_String* text)
{
    return ReadRounded(instrument, handle, prefix, name, value, text);
}

int32_t IS_InstrumentSettingsBase::GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                            const Z_String& name, double* value, Z_String* text)
{
    return ReadRounded(instrument, handle, channel, name, value, text);
}

int32_t IS_InstrumentSettingsBase::GetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                                  const Z_String& qualifiedName, double* value,
                                                  Z_String* text)
{
    Z_String prefix;
    Z_String name;
    SplitName(qualifiedName, prefix, name);
    if (IsInformationPrefix(prefix)) {
        text->Clear();
        if (instrument != nullptr && !instrument->UsesDriverLibrary()) {
            return IS_Status::NotSupported;
        }
        return IS_ReadInstrumentInfoItem(handle, name.Data(), value);
    }
    return GetValueByPrefix(instrument, handle, prefix, name, value, text);
}

int32_t IS_InstrumentSettingsBase::GetSoftwareValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                                          const Z_String& qualifiedName, double* value,
                                                          Z_String* text)
{
    Z_String prefix;
    Z_String name;
    SplitName(qualifiedName, prefix, name);
    if (IsInformationPrefix(prefix)) {
        return IS_Status::NotSoftwareAttribute;
    }
    IS_AttributeBase* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        return IS_Status::UnknownAttribute;
    }
    if (dynamic_cast<IS_AttributeSoftwareNumeric*>(attribute) != nullptr) {
        return ReadRounded(instrument, handle, prefix, name, value, text);
    }
    if (dynamic_cast<IS_AttributeSoftwareString*>(attribute) != nullptr) {
        return attribute->Get(instrument, handle, prefix, value, text);
    }
    return IS_Status::NotSoftwareAttribute;
}

int32_t IS_InstrumentSettingsBase::GetRange(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                            const Z_String& name, Z_Property* out)
{
    IS_AttributeBase* attribute = FindAttribute(name);
    return attribute != nullptr ? attribute->Range(instrument, handle, channel, out)
                                : IS_Status::UnknownAttribute;
}

int32_t IS_InstrumentSettingsBase::GetRangeByName(IS_InstrumentBase* instrument, uint32_t handle,
                                                  const Z_String& qualifiedName, Z_Property* out)
{
    Z_String prefix;
    Z_String name;
    SplitName(qualifiedName, prefix, name);
    IS_AttributeBase* attribute = FindAttribute(name);
    return attribute != nullptr ? attribute->Range(instrument, handle, prefix, out)
                                : IS_Status::UnknownAttribute;
}

int32_t IS_InstrumentSettingsBase::AttributeNames(QStringList& names)
{
    names.clear();
    for (const auto& attribute : m_attributes) {
        if (!attribute->IsHidden()) {
            names.append(QString::fromLatin1(attribute->Name().Data()));
        }
    }
    return static_cast<int32_t>(names.size());
}

bool IS_InstrumentSettingsBase::ChangedSince(int32_t& seen)
{
    const int32_t counter = m_changeCounter;
    if (seen == counter) {
        return false;
    }
    seen = counter;
    return true;
}

void IS_InstrumentSettingsBase::MarkUnchanged()
{
    m_unchangedMark = m_changeCounter;
}

std::unique_ptr<Z_Property> IS_InstrumentSettingsBase::RangeDescriptor(const Z_Property* ranges,
                                                                       const Z_String& name,
                                                                       const char* defaultText)
{
    if (ranges != nullptr) {
        const Z_Property* found = ranges->MetaProperty(name, -1);
        if (found != nullptr) {
            // The entry alone: a copy of the node would bring the entries
            // of the other attributes that follow it in the range file.
            auto entry = std::make_unique<Z_Property>(found->Name());
            if (found->Children() != nullptr) {
                entry->AddProperty(*found->Children());
            }
            return entry;
        }
    }
    return defaultText != nullptr ? Z_Property::FromText(defaultText) : nullptr;
}

void IS_InstrumentSettingsBase::AppendItems(Z_Property& node, IS_InstrumentBase* instrument, int32_t channel,
                                            std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        IS_AttributeBase* attribute = FindAttribute(name);
        if (attribute != nullptr) {
            attribute->PropertyOf(node, instrument, instrument->Handle(), channel);
        }
    }
}

Z_Property* IS_InstrumentSettingsBase::AppendSetupNode(Z_Property& parent, IS_InstrumentBase* instrument,
                                                       const char* nameAttribute, int32_t channel,
                                                       const char* kind)
{
    // An empty stored name (a configuration block without a setup) is no
    // name: read as a value text it became a number, whose "." the tree's
    // look-ups take for a step into a list.
    double unused = 0.0;
    Z_String stored;
    const bool read =
        GetValue(instrument, instrument->Handle(), channel, nameAttribute, &unused, &stored) == 0;
    QString name = read ? QString::fromUtf8(stored.Data())
                        : instrument->ChannelAttributeValueText(nameAttribute, channel);
    if (IsChangedSinceMark() || name.isEmpty() || name == QLatin1String("none")) {
        name = QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(IS_NextSetupNumber());
    }
    // The name goes back into the tree in the form it was read in: the
    // server writes and reads its trees' texts as UTF-8.
    return parent.AddProperty(Z_String(name.toUtf8().constData()));
}
