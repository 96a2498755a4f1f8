#include "IS_InstrumentSettingsIviScope.h"

#include "IS_AttributeInfoString.h"
#include "IS_IdentityBase.h"
#include "IS_AttributeIvi.h"
#include "IS_AttributeNumeric.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentIviScope.h"
#include "IS_SoftwareSettingsDigitizer.h"
#include "MV_StatusEmitter.h"
#include "Z_Property.h"

#include <sstream>
#include <string>
#include <unordered_set>

namespace {

using A = IS_AttributeBase::Accessor;
using S = IS_InstrumentIviScope;

template <typename Operation> A ScopeBound(Operation operation)
{
    return static_cast<A>(operation);
}

constexpr uint32_t ScopeBase = 1250000;
constexpr const char* TimeWindowRange =
    "[attrType='double'][prefix='none'][rangeType='ranges'][count=1][1=[min=1.0e-10][max=1.0][step=1.0e-10]]";
constexpr const char* DataFormatRange =
    "[attrType='integer'][prefix='none'][rangeType='discrete'][count=3][1=8][2=16][3=64]";
constexpr const char* ChannelEnableRange =
    "[attrType='string'][prefix='channel'][rangeType='discrete'][count=2][1='disabled'][2='enabled']";

// The digitizer's software attributes that a scope serves itself or lacks.
const std::unordered_set<std::string>& NotTakenOver()
{
    static const std::unordered_set<std::string> names = {"channelEnable",
                                                          "timeWindow",
                                                          "trThresUnit",
                                                          "trThres1",
                                                          "trRelThres1",
                                                          "trThres2",
                                                          "trRelThres2",
                                                          "convertersPerChan",
                                                          "chAxInvertData",
                                                          "chAxTDCHistoEnable",
                                                          "chAxTDCHistoIncr",
                                                          "chAxTDCHistoMinTOT",
                                                          "chAxThresholdEnable",
                                                          "chAxThreshold",
                                                          "chAxNoiseBaseEnable",
                                                          "chAxNoiseBase",
                                                          "input",
                                                          "chInput"};
    return names;
}

} // namespace

IS_InstrumentSettingsIviScope::IS_InstrumentSettingsIviScope(uint32_t session, const Z_Property* ranges)
    : m_session(session), m_ranges(ranges != nullptr ? std::make_unique<Z_Property>(*ranges) : nullptr)
{
    StatusEmitter()->setObjectName(QStringLiteral("IviScope Settings"));
    Insert(std::make_unique<IS_AttributeInfoString>(
        "mode", IS_AttributeBase::Function([](uint32_t, int32_t, double*, Z_String* text) {
            *text = "Scope";
            return 0;
        })));
    Insert(std::make_unique<IS_AttributeInfoString>("trThresUnit", &IS_InstrumentBase::ThresholdUnit));
    Insert(std::make_unique<IS_AttributeInfoString>("IVISCOPE_ATTR_ACQUISITION_TYPE",
                                                    ScopeBound(&S::GetAcquisitionType)));
    Insert(std::make_unique<IS_AttributeInfoString>("SERIALNBSTR", ScopeBound(&S::GetSerialNumberStr)));
    Insert(
        std::make_unique<IS_AttributeInfoString>("IVISCOPE_ATTR_SAMPLE_MODE", ScopeBound(&S::GetSampleMode)));
    Insert(std::make_unique<IS_AttributeInfoString>("segments", ScopeBound(&S::GetSegments)));
    Insert(std::make_unique<IS_AttributeInfoString>("chConnectorName", ScopeBound(&S::GetInputConnector)));
    Insert(std::make_unique<IS_AttributeInfoString>("input", ScopeBound(&S::GetInput)));
    Insert(std::make_unique<IS_AttributeInfoString>("trClass", ScopeBound(&S::GetTrClass)));

    const std::string rateRange = RangeTextOf("samplingFreq", nullptr);
    Insert(std::make_unique<IS_AttributeNumeric>("samplingFreq", ScopeBound(&S::SetSampleRate),
                                                 ScopeBound(&S::GetSampleRate), rateRange.c_str(), nullptr));
    const std::string formatRange = RangeTextOf("dataFormat", DataFormatRange);
    Insert(std::make_unique<IS_AttributeNumeric>("dataFormat", &IS_InstrumentBase::SetDataFormat,
                                                 &IS_InstrumentBase::DataFormat, formatRange.c_str(),
                                                 nullptr));

    InsertIvi(ScopeBase + 7, "timeWindow", nullptr, nullptr, TimeWindowRange, true, false);
    InsertIvi(ScopeBase + 9, "samples", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 109, "trDelay", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 1, "chFullScale", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 2, "chOffset", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 3, "chCoupling", ScopeBound(&S::SetChannelCoupling),
              ScopeBound(&S::GetChannelCoupling), nullptr, true, false);
    InsertIvi(ScopeBase + 5, "channelEnable", ScopeBound(&S::SetChannelEnable),
              &IS_InstrumentBase::GetChannelEnable, ChannelEnableRange, false, false);
    InsertIvi(ScopeBase + 103, "chImpedance", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 6, "chBandwidthLimit", nullptr, nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 13, "trSrcEnabled", ScopeBound(&S::SetTrSourceEnabled),
              ScopeBound(&S::GetTrSourceEnabled), nullptr, false, false);
    InsertIvi(ScopeBase + 17, "trThres1", ScopeBound(&S::SetTrLevel), nullptr, nullptr, true, false);
    InsertIvi(ScopeBase + 18, "trSlope", ScopeBound(&S::SetTrSlopeOrCode), ScopeBound(&S::GetTrSlope),
              nullptr, true, false);
    InsertIvi(ScopeBase + 14, "trCoupling", ScopeBound(&S::SetTrCoupling), ScopeBound(&S::GetTrCoupling),
              nullptr, true, false);

    IS_SoftwareSettingsDigitizer software;
    for (std::unique_ptr<IS_AttributeBase>& attribute : software.TakeAttributes()) {
        const std::string name(attribute->Name().Data());
        if (NotTakenOver().count(name) == 0 && FindAttribute(attribute->Name()) == nullptr) {
            Insert(std::move(attribute));
        }
    }
}

IS_InstrumentSettingsIviScope::~IS_InstrumentSettingsIviScope() = default;

std::unique_ptr<Z_Property> IS_InstrumentSettingsIviScope::RangeOf(const char* name,
                                                                   const char* defaultText) const
{
    return RangeDescriptor(m_ranges.get(), Z_String(name), defaultText);
}

std::string IS_InstrumentSettingsIviScope::RangeTextOf(const char* name, const char* defaultText) const
{
    if (m_ranges != nullptr) {
        const Z_Property* found = m_ranges->MetaProperty(Z_String(name), -1);
        if (found != nullptr && found->Children() != nullptr) {
            std::ostringstream text;
            text << *found->Children();
            return text.str();
        }
    }
    return defaultText != nullptr ? std::string(defaultText) : std::string();
}

void IS_InstrumentSettingsIviScope::InsertIvi(uint32_t iviId, const char* name,
                                              IS_AttributeBase::Accessor setter,
                                              IS_AttributeBase::Accessor getter, const char* defaultRange,
                                              bool lookUpRange, bool negativeChannelsAllowed)
{
    std::unique_ptr<Z_Property> range =
        lookUpRange ? RangeOf(name, defaultRange)
                    : (defaultRange != nullptr ? Z_Property::FromText(defaultRange) : nullptr);
    Insert(std::make_unique<IS_AttributeIvi>(m_session, iviId, Z_String(name), setter, getter,
                                             std::move(range), nullptr, negativeChannelsAllowed));
}

Z_Property& IS_InstrumentSettingsIviScope::AppendSettings(Z_Property& out, IS_InstrumentBase* instrument)
{
    // The names are drawn in the order of the tree: instrument, channels
    // n..1, timebase, trigger, ext1, channel sources n..1.
    const IS_IdentityBase& identity = instrument->Identity();
    const int32_t channels = identity.NbrChannels();
    Z_Property* setup = AppendSetupNode(*out.AddProperty("instrumentSetup"), instrument, "instrSetupName", 0,
                                        "instrumentSetup");
    setup->AddProperty("channels", channels);
    setup->AddProperty("modules", identity.NbrModules());
    setup->AddProperty("model", identity.Model());
    AppendItems(*setup, instrument, 0, {"nbBufferBlocks", "rnStoreFormat", "dataFormat", "instrComment"});
    for (int32_t channel = channels; channel >= 1; --channel) {
        Z_Property* node = setup->AddProperty("channelConfig");
        node->AddProperty("channel", channel);
        AppendItems(*node, instrument, channel, {"channelName", "channelUse"});
        AppendItems(*AppendSetupNode(*node->AddProperty("channelSetup"), instrument, "chSetupName", channel,
                                     "channelSetup"),
                    instrument, channel,
                    {"chFullScale", "chOffset", "chCoupling", "chAttenuation", "channelEnable", "chImpedance",
                     "chBandwidthLimit", "chUnits", "chComment"});
    }
    Z_Property* timebase = setup->AddProperty("timebaseConfig");
    timebase->AddProperty("reserved", Z_String());
    // The record length before the rate: a scope writes its rate as the time
    // window of the record length in force, and a configuration is applied
    // in the order of its tree.
    AppendItems(*AppendSetupNode(*timebase->AddProperty("timebaseSetup"), instrument, "tbSetupName", 0,
                                 "timebaseSetup"),
                instrument, 0, {"samples", "samplingFreq", "trDelay", "segments", "tbComment"});
    Z_Property* trigger = setup->AddProperty("triggerConfig");
    trigger->AddProperty("reserved", Z_String());
    Z_Property* triggerSetup =
        AppendSetupNode(*trigger->AddProperty("triggerSetup"), instrument, "trSetupName", 0, "triggerSetup");
    AppendItems(*triggerSetup, instrument, 0, {"trClass", "trComment"});
    const auto source = [&](int32_t number, const char* word, bool withName) {
        Z_Property* node = triggerSetup->AddProperty("trSourceConfig");
        node->AddProperty("trSource", Z_String(word));
        if (withName) {
            AppendItems(*node, instrument, number, {"channelName"});
        }
        AppendItems(*AppendSetupNode(*node->AddProperty("trSourceSetup"), instrument, "trSrcSetupName",
                                     number, "trSourceSetup"),
                    instrument, number,
                    {"trSrcEnabled", "trSlope", "trCoupling", "trThres1", "trSrcComment"});
    };
    source(-1, "ext1", true);
    for (int32_t channel = channels; channel >= 1; --channel) {
        source(channel, QStringLiteral("ch%1").arg(channel).toLatin1().constData(), false);
    }
    triggerSetup->AddProperty("trSources", channels + 1);
    return out;
}

double IS_InstrumentSettingsIviScope::NextAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double)
{
    return 0.0;
}

bool IS_InstrumentSettingsIviScope::IsAllowedValue(IS_InstrumentBase*, int32_t, const Z_String&, double)
{
    return true;
}
