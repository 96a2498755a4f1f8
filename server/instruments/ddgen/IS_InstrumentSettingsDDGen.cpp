#include "IS_InstrumentSettingsDDGen.h"

#include "IS_AttributeDDGen.h"
#include "IS_AttributeInfoString.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_SoftwareSettingsGenerator.h"
#include "IS_Status.h"
#include "GftApi.h"
#include "MvAttributes.h"
#include "MV_StatusEmitter.h"
#include "Z_CLocaleScope.h"
#include "Z_Property.h"

#include <QString>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t PublicVisibility = 2;

// The descriptors of the set, in registration order.
std::vector<MvAttrDescStruct> Descriptors(uint32_t handle)
{
    struct Item
    {
        const char* name;
        int32_t type;
        int32_t count; // 0: instrument-wide
        bool readOnly;
    };
    static const Item items[] = {
        {"gft_frequency", 2, 0, false},
        {"gft_trigCmd", 3, 0, false},
        {"gft_amplitude", 2, 0, false},
        {"gft_trigInput", 3, 0, false},
        {"gft_trigOutput", 3, 0, false},
        {"gft_trig", 3, GFT_DELAY_CHANNELS, false},
        {"gft_delay", 2, GFT_DELAY_CHANNELS, false},
        {"gft_width", 2, GFT_CHANNELS, false},
        {"chUnits", 3, GFT_CHANNELS, true},
        {"chConnectorName", 3, GFT_CHANNELS, true},
    };
    std::vector<MvAttrDescStruct> list;
    for (const Item& item : items) {
        for (int32_t index = 0; index < (item.count == 0 ? 1 : item.count); ++index) {
            MvAttrDescStruct descriptor{};
            descriptor.name = item.name;
            descriptor.instrumentId = static_cast<ViInt32>(handle);
            descriptor.type = item.type;
            descriptor.access = item.readOnly ? MvAttrAccessReadOnly : MvAttrAccessReadWrite;
            descriptor.category = item.count == 0 ? MvAttrCategoryInstrument : MvAttrCategoryChannel;
            descriptor.visibility = PublicVisibility;
            descriptor.channel = item.count == 0 ? 0 : index;
            descriptor.hasStringValue = item.readOnly ? 1 : 0;
            descriptor.hasRangeTable = item.readOnly ? 0 : 1;
            list.push_back(descriptor);
        }
    }
    for (size_t index = 0; index + 1 < list.size(); ++index) {
        list[index].next = &list[index + 1];
    }
    return list;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool BeginsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

} // namespace

// Writes the configuration tree of one delay generator.
class IS_InstrumentSettingsDDGen::TreeWriter
{
public:
    TreeWriter(IS_InstrumentSettingsDDGen& settings, IS_InstrumentBase* instrument)
        : m_settings(settings), m_instrument(instrument), m_identity(instrument->Identity())
    {}

    void Write(Z_Property& out)
    {
        Z_Property* setup =
            SetupNode(*out.AddProperty("instrumentSetup"), "instrSetupName", 0, "instrumentSetup");
        setup->AddProperty("channels", m_identity.NbrChannels());
        setup->AddProperty("modules", m_identity.NbrModules());
        setup->AddProperty("model", m_identity.Model());
        Items(*setup, 0, {"gft_amplitude", "instrComment"});
        for (int32_t channel = m_identity.NbrChannels(); channel >= 1; --channel) {
            Z_Property* node = setup->AddProperty("channelConfig");
            node->AddProperty("channel", channel);
            Items(*node, channel, {"channelName"});
            Z_Property* channelSetup =
                SetupNode(*node->AddProperty("channelSetup"), "chSetupName", channel, "channelSetup");
            if (channel != GFT_CHANNELS) {
                Items(*channelSetup, channel, {"gft_delay"});
            }
            Items(*channelSetup, channel, {"gft_trig", "gft_width", "chUnits", "chComment"});
        }
        Z_Property* timebase = setup->AddProperty("timebaseConfig");
        timebase->AddProperty("reserved", Z_String());
        Items(*SetupNode(*timebase->AddProperty("timebaseSetup"), "tbSetupName", 0, "timebaseSetup"), 0,
              {"gft_frequency", "tbComment"});
        Z_Property* trigger = setup->AddProperty("triggerConfig");
        trigger->AddProperty("reserved", Z_String());
        Z_Property* triggerSetup =
            SetupNode(*trigger->AddProperty("triggerSetup"), "trSetupName", 0, "triggerSetup");
        Items(*triggerSetup, 0, {"gft_trigCmd", "gft_trigInput", "gft_trigOutput", "trComment"});
        int32_t sources = 0;
        for (int32_t source = m_identity.ConfigurableExternalTriggers(); source >= 1; --source) {
            Z_Property* node = triggerSetup->AddProperty("trSourceConfig");
            node->AddProperty("trSource",
                              Z_String(QStringLiteral("ext%1").arg(source).toLatin1().constData()));
            Items(*node, -source, {"channelName"});
            Items(*SetupNode(*node->AddProperty("trSourceSetup"), "trSrcSetupName", -source, "trSourceSetup"),
                  -source, {"trSrcComment"});
            ++sources;
        }
        triggerSetup->AddProperty("trSources", sources);
    }

private:
    void Items(Z_Property& node, int32_t channel, std::initializer_list<const char*> names)
    {
        m_settings.AppendItems(node, m_instrument, channel, names);
    }

    Z_Property* SetupNode(Z_Property& parent, const char* nameAttribute, int32_t channel, const char* kind)
    {
        return m_settings.AppendSetupNode(parent, m_instrument, nameAttribute, channel, kind);
    }

    IS_InstrumentSettingsDDGen& m_settings;
    IS_InstrumentBase* m_instrument;
    const IS_IdentityBase& m_identity;
};

IS_InstrumentSettingsDDGen::IS_InstrumentSettingsDDGen(uint32_t handle,
                                                       IS_AttributeBase::Accessor serialNumberText)
{
    StatusEmitter()->setObjectName(QStringLiteral("DDGen Instrument Settings"));
    Insert(std::make_unique<IS_AttributeInfoString>(Z_String("SERIALNBSTR"), serialNumberText));
    for (const MvAttrDescStruct& descriptor : Descriptors(handle)) {
        RegisterDescriptor(descriptor);
    }
    // The set's own "chUnits" (the channel records' unit) is kept over the
    // software one.
    IS_SoftwareSettingsGenerator software;
    TakeOverSoftwareAttributes(software);
}

bool IS_InstrumentSettingsDDGen::IsHiddenName(const char* name)
{
    const std::string written(name);
    std::string upper = written;
    {
        // The rule's names are upper-cased letter by letter as in the "C"
        // locale: the one Qt takes from the user for the program may map
        // 'i' to itself (Turkish), and "serialNb" would then show.
        const Z_CLocaleScope cLocale;
        for (char& letter : upper) {
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        }
    }
    for (const char* part : {"BUSNB", "SLOTNB", "CRATENB", "POSINCRATE", "SERIALNB", "INSTRUMENTID",
                             "IS_HIGH_RES_SR", "NBRADCBITS", "ISMASTER", "VERSIONUSERDRIVER", "EXTCKRATIO",
                             "CALEXTCKMODES", "CALTDCBOUNDSMAX", "CALTDCBOUNDSMIN", "NBSLAVES"}) {
        if (Contains(upper, part)) {
            return true;
        }
    }
    if (BeginsWith(upper, "TEMPERATURE") || BeginsWith(written, "ZKBUS_") || BeginsWith(written, "cal")) {
        return true;
    }
    for (const char* part : {"ISSIMULATED", "VERSIONKERNELDRIVER", "ChannelCount", "extSamplingFreq",
                             "trHysteresis", "trLevel1", "trLevel2"}) {
        if (Contains(written, part)) {
            return true;
        }
    }
    return false;
}

void IS_InstrumentSettingsDDGen::RegisterDescriptor(const MvAttrDescStruct& descriptor)
{
    if (descriptor.visibility != PublicVisibility || descriptor.name == nullptr) {
        return;
    }
    const char* close = std::strrchr(descriptor.name, '>');
    const Z_String name(close != nullptr ? close + 1 : descriptor.name);
    const std::string text(name.Data());
    if (Contains(text, "sourcePattern") || Contains(text, "validatePattern") ||
        FindAttribute(name) != nullptr) {
        return;
    }
    auto attribute = std::make_unique<IS_AttributeDDGen>(name, descriptor, Contains(text, "trClass"));
    attribute->SetHidden(IsHiddenName(name.Data()));
    Insert(std::move(attribute));
}

Z_Property& IS_InstrumentSettingsDDGen::AppendSettings(Z_Property& out, IS_InstrumentBase* instrument)
{
    TreeWriter(*this, instrument).Write(out);
    return out;
}

double IS_InstrumentSettingsDDGen::NextAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double)
{
    return 0.0;
}

bool IS_InstrumentSettingsDDGen::IsAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double)
{
    return false;
}

int32_t IS_InstrumentSettingsDDGen::GetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                                   const Z_String& qualifiedName, double* value,
                                                   Z_String* text)
{
    Z_String prefix;
    Z_String name;
    SplitName(qualifiedName, prefix, name);
    if (prefix == Z_String("<0>") || prefix == Z_String("<info>")) {
        return IS_Status::NotSupported;
    }
    return IS_InstrumentSettingsBase::GetValueByName(instrument, handle, qualifiedName, value, text);
}
