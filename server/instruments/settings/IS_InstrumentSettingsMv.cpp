#include "IS_InstrumentSettingsMv.h"

#include "IS_AttributeMv.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "MV_StatusEmitter.h"
#include "MvAttributes.h"
#include "MvDrvGeneric.h"
#include "Z_CLocaleScope.h"
#include "Z_Property.h"

#include <QString>

#include <array>
#include <cfloat>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

constexpr int32_t TimeToDigitalClass = 3;

constexpr std::array<const char*, 16> HiddenIgnoringCase = {
    "BUSNB",           "SLOTNB",          "CRATENB",  "POSINCRATE",        "SERIALNB",   "INSTRUMENTID",
    "IS_HIGH_RES_SR",  "NBRADCBITS",      "ISMASTER", "VERSIONUSERDRIVER", "EXTCKRATIO", "CALEXTCKMODES",
    "CALTDCBOUNDSMAX", "CALTDCBOUNDSMIN", "NBSLAVES", "FPGAPATH"};
constexpr std::array<const char*, 16> HiddenExactly = {"ISSIMULATED",
                                                       "VERSIONKERNELDRIVER",
                                                       "ChannelCount",
                                                       "axTrigTimeout",
                                                       "chAxGateType",
                                                       "chAxMinGateLength",
                                                       "chAxPreSamples",
                                                       "chAxPostSamples",
                                                       "axValidDeltaPosPeak",
                                                       "axStartDeltaPosPeak",
                                                       "axValidDeltaNegPeak",
                                                       "axStartDeltaNegPeak",
                                                       "extSamplingFreq",
                                                       "trHysteresis",
                                                       "trLevel1",
                                                       "trLevel2"};
constexpr std::array<const char*, 3> HiddenBeginnings = {"ZKBUS_", "cal", "Correct"};

bool BeginsWith(const char* text, const char* start)
{
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// The driver hands out the table's entries; the end entry carries the
// end marker as its command text.
template <typename Visit> bool WalkTable(uint32_t handle, int32_t channel, const Z_String& name, Visit visit)
{
    IviRangeTable table{};
    if (Morvn_getAttrRangeTable(handle, channel, name.Data(), &table) != 0) {
        return false;
    }
    for (const IviRangeTableEntry* entry = table.rangeValues;
         entry != nullptr && entry->cmdString != IVI_RANGE_TABLE_END_STRING; ++entry) {
        if (!visit(table.type, *entry)) {
            break;
        }
    }
    return true;
}

} // namespace

// Writes the configuration tree of one instrument in its fixed layout.
class IS_InstrumentSettingsMv::TreeWriter
{
public:
    TreeWriter(IS_InstrumentSettingsMv& settings, IS_InstrumentBase* instrument)
        : m_settings(settings), m_instrument(instrument), m_identity(instrument->Identity())
    {}

    void Write(Z_Property& out)
    {
        Z_Property* setup =
            SetupNode(*out.AddProperty("instrumentSetup"), "instrSetupName", 0, "instrumentSetup");
        Items(*setup, 0,
              {"banks",
               "nbBufferBlocks",
               "rnStoreFormat",
               "axTrigAlways",
               "axP2Signal",
               "axP1Signal",
               "axDitherRange",
               "chAxContinuousAccuEnable",
               "axStartVetoEnable",
               "axTdcHistogramMode",
               "axTdcHistogramDepth",
               "axTdcHistogramHorizontalResolution",
               "axTdcHistogramVerticalResolution",
               "axTimeStampClock",
               "axMarkerLatchMode",
               "OutputMode",
               "RefClockSource",
               "ExtClockFrequency",
               "FpgaMode",
               "ArbSampleRate",
               "odlTxBitRate",
               "ctrlIOTrOutLevel",
               "ctrlIOTrOutResync",
               "ctrlIOPxiRef10MHz",
               "ctrlIOPxiStar",
               "ctrlIOCSignal",
               "ctrlIOBSignal",
               "ctrlIOBtrigVeto",
               "ctrlIOASignal",
               "ctrlIOAtrigVeto",
               "modeOption",
               "mode",
               "CALPATH"});
        if (Has("convertersPerChan") || Has("input")) {
            Items(*setup->AddProperty("combineConfig"), 0, {"convertersPerChan", "input"});
        }
        Items(*setup, 0, {"instrComment"});
        setup->AddProperty("channels", m_identity.NbrChannels());
        setup->AddProperty("modules", m_identity.NbrModules());
        setup->AddProperty("model", m_identity.Model());
        for (int32_t channel = m_identity.NbrChannels(); channel >= 1; --channel) {
            WriteChannel(*setup->AddProperty("channelConfig"), channel);
        }
        WriteTimebase(*setup->AddProperty("timebaseConfig"));
        WriteTrigger(*setup->AddProperty("triggerConfig"));
    }

private:
    bool IsTimeToDigital() const { return m_identity.Class() == TimeToDigitalClass; }
    bool Has(const char* name) const { return m_settings.FindAttribute(name) != nullptr; }

    void Items(Z_Property& node, int32_t channel, std::initializer_list<const char*> names)
    {
        m_settings.AppendItems(node, m_instrument, channel, names);
    }

    Z_Property* SetupNode(Z_Property& parent, const char* nameAttribute, int32_t channel, const char* kind)
    {
        return m_settings.AppendSetupNode(parent, m_instrument, nameAttribute, channel, kind);
    }

    void WriteChannel(Z_Property& node, int32_t channel)
    {
        node.AddProperty("channel", channel);
        Items(node, channel, {"channelName", "channelUse"});
        Z_Property* setup =
            SetupNode(*node.AddProperty("channelSetup"), "chSetupName", channel, "channelSetup");
        // An averager whose peak levels are its channels' own (the variant
        // with a time stamp clock) has them here; one whose levels are the
        // instrument's has none for a channel and writes them with the
        // timebase.
        Items(*setup, channel,
              {"chAxGateType",         "chAxThreshold",        "chAxThresholdEnable",  "chAxNoiseBase",
               "chAxNoiseBaseEnable",  "chAxTDCHistoMinTOT",   "chAxTDCHistoIncr",     "chAxTDCHistoEnable",
               "chAxInvertData",       "axTdcProcessType",     "axTdcOverlaySegments", "chAxFixedSamples",
               "chAxNbrMaxGates",      "axValidDeltaNegPeakV", "axValidDeltaPosPeakV", "axStartDeltaNegPeakV",
               "axStartDeltaPosPeakV", "chTime3rdOffset",      "chTime2ndOffset",      "chTimeOffset"});
        if (!IsTimeToDigital()) {
            Items(*setup, channel,
                  {"chHysteresis", "chBaseline", "chAttenuation", "chScaleOffset", "chScale2ndFactor",
                   "chScaleFactor", "chInput", "chBandwidthLimit", "chImpedance", "chCoupling", "chOffset",
                   "chFullScale"});
        }
        // A generator's outputs, in the order its driver saves them. The
        // arbitrary waveform's handle is left out: it names samples that
        // the tree does not hold.
        Items(*setup, channel,
              {"chOperationMode", "chOutputEnabled", "chOutputImpedance", "chArbGain", "chArbOffset",
               "chInterpolated", "chFuncWaveform", "chFuncAmplitude", "chFuncDCOffset", "chFuncFrequency",
               "chFuncStartPhase", "chFuncDutyCycleHigh", "chFpgaFrequency"});
        Items(*setup, channel, {"chUnits", "chComment"});
    }

    void WriteTimebase(Z_Property& node)
    {
        node.AddProperty("reserved", Z_String());
        Z_Property* setup = SetupNode(*node.AddProperty("timebaseSetup"), "tbSetupName", 0, "timebaseSetup");
        Items(*setup, 0,
              {"ckReference",
               "ckOutput",
               "axTrigResync",
               "axStopDelay",
               "axStartDelay",
               "axValidDeltaNegPeakV",
               "axValidDeltaPosPeakV",
               "axStartDeltaNegPeakV",
               "axStartDeltaPosPeakV",
               "axNbrRoundRobins",
               "axNbrWaveforms",
               "axSegments",
               "axSamples",
               "ckThreshLvl",
               "ckType",
               "extSparsing",
               "extInputFreq",
               "ckDelay",
               "trHoldOffTime",
               "trDelay",
               "segments",
               "samples",
               "samplingFreq",
               "tbComment"});
    }

    void WriteTrigger(Z_Property& node)
    {
        node.AddProperty("reserved", Z_String());
        Z_Property* setup = SetupNode(*node.AddProperty("triggerSetup"), "trSetupName", 0, "triggerSetup");
        // The hold-off goes with the class that may use it: a saved "HoldOff"
        // trigger, or any trigger held off by events, comes back as it was.
        Items(*setup, 0, {"trHoldOffEvents", "trHoldOffType", "trClass", "trComment"});
        int32_t sources = 0;
        if (m_identity.Common() != 0) {
            Source(*setup, -1, "common", true, {"trActivated", "trThres1", "trSlope", "trSrcComment"});
            ++sources;
        }
        if (m_identity.Veto() != 0) {
            Source(*setup, -2, "veto", true, {"trThres1", "trSrcComment"});
            ++sources;
        }
        for (int32_t input = m_identity.ConfigurableExternalTriggers(); input >= 1; --input) {
            Source(*setup, -input, QStringLiteral("ext%1").arg(input), true,
                   {"trHysteresis", "trTVLine", "trTVField", "trTVStd", "trLevel2", "trLevel1", "trThresUnit",
                    "trSlope", "trCoupling", "trValEnabled", "trSrcEnabled", "chBandwidthLimit",
                    "chImpedance", "chFullScale", "trSrcComment"});
            ++sources;
        }
        for (int32_t channel = m_identity.NbrChannels(); channel >= 1; --channel) {
            ChannelSource(*setup, channel);
            ++sources;
        }
        setup->AddProperty("trSources", sources);
    }

    Z_Property* SourceSetup(Z_Property& parent, int32_t number, const QString& word, bool withName)
    {
        Z_Property* node = parent.AddProperty("trSourceConfig");
        node->AddProperty("trSource", Z_String(word.toLatin1().constData()));
        if (withName) {
            Items(*node, number, {"channelName"});
        }
        return SetupNode(*node->AddProperty("trSourceSetup"), "trSrcSetupName", number, "trSourceSetup");
    }

    void Source(Z_Property& parent, int32_t number, const QString& word, bool withName,
                std::initializer_list<const char*> names)
    {
        Items(*SourceSetup(parent, number, word, withName), number, names);
    }

    void ChannelSource(Z_Property& parent, int32_t channel)
    {
        Z_Property* setup = SourceSetup(parent, channel, QStringLiteral("ch%1").arg(channel), false);
        Items(*setup, channel, {"trHysteresis", "trTVLine", "trTVField", "trTVStd"});
        if (IsTimeToDigital()) {
            Items(*setup, channel, {"trActivated", "trThres1"});
        } else if (m_instrument->ChannelAttributeValueText("trThresUnit", channel) == QLatin1String("V")) {
            Items(*setup, channel, {"trThres2", "trThres1"});
        } else {
            Items(*setup, channel, {"trLevel2", "trLevel1"});
        }
        Items(*setup, channel,
              {"trThresUnit", "trSlope", "trCoupling", "trValEnabled", "trSrcEnabled", "trSrcComment"});
    }

    IS_InstrumentSettingsMv& m_settings;
    IS_InstrumentBase* m_instrument;
    const IS_IdentityBase& m_identity;
};

IS_InstrumentSettingsMv::IS_InstrumentSettingsMv(uint32_t handle)
{
    StatusEmitter()->setObjectName(QStringLiteral("Morvane Instrument Settings"));
    const MvAttrDescStruct* first = nullptr;
    Morvn_getAllAttrDescriptors(handle, &first);
    for (const MvAttrDescStruct* descriptor = first; descriptor != nullptr; descriptor = descriptor->next) {
        AddDriverAttribute(*descriptor);
    }
}

bool IS_InstrumentSettingsMv::IsHiddenName(const char* name)
{
    // Letter case is ignored as in the "C" locale: the one Qt takes from the
    // user for the program may pair 'i' with a dotless letter (Turkish), and
    // "extCkRatio" would then show.
    const locale_t c = Z_CLocaleScope::CLocale();
    for (const char* hidden : HiddenIgnoringCase) {
        if (strcasecmp_l(name, hidden, c) == 0) {
            return true;
        }
    }
    if (strncasecmp_l(name, "TEMPERATURE", std::strlen("TEMPERATURE"), c) == 0) {
        return true;
    }
    for (const char* hidden : HiddenExactly) {
        if (std::strcmp(name, hidden) == 0) {
            return true;
        }
    }
    for (const char* start : HiddenBeginnings) {
        if (BeginsWith(name, start)) {
            return true;
        }
    }
    return false;
}

void IS_InstrumentSettingsMv::AddDriverAttribute(const MvAttrDescStruct& descriptor)
{
    if (descriptor.visibility != MvAttrVisibilityPublic || descriptor.name == nullptr) {
        return;
    }
    const char* close = std::strchr(descriptor.name, '>');
    const Z_String name(close != nullptr ? close + 1 : descriptor.name);
    if (name == Z_String("sourcePattern") || name == Z_String("validatePattern") ||
        FindAttribute(name) != nullptr) {
        return;
    }
    auto attribute = std::make_unique<IS_AttributeMv>(name, descriptor, name == Z_String("trClass"));
    if (name == Z_String("chFullScale")) {
        attribute->SetPostSetHook(&IS_InstrumentBase::OnFullScaleChanged);
        attribute->SetWrittenHook(&IS_InstrumentBase::OnFullScaleWritten);
    } else if (name == Z_String("chOffset")) {
        attribute->SetPostSetHook(&IS_InstrumentBase::OnOffsetChanged);
        attribute->SetWrittenHook(&IS_InstrumentBase::OnOffsetWritten);
    } else if (name == Z_String("extSparsing") || name == Z_String("extInputFreq") ||
               name == Z_String("extCkRatio")) {
        attribute->SetPostSetHook(&IS_InstrumentBase::OnExternalClockChanged);
    } else if (name == Z_String("samplingFreq") || name == Z_String("samples")) {
        attribute->SetPostSetHook(&IS_InstrumentBase::OnSamplingChanged);
    } else if (name == Z_String("input")) {
        attribute->SetPostSetHook(&IS_InstrumentBase::OnInputChanged);
    } else if (name == Z_String("trLevel1")) {
        attribute->SetWrittenHook(&IS_InstrumentBase::OnLevel1Written);
    } else if (name == Z_String("trLevel2")) {
        attribute->SetWrittenHook(&IS_InstrumentBase::OnLevel2Written);
    }
    attribute->SetHidden(IsHiddenName(name.Data()));
    Insert(std::move(attribute));
}

Z_Property& IS_InstrumentSettingsMv::AppendSettings(Z_Property& out, IS_InstrumentBase* instrument)
{
    TreeWriter(*this, instrument).Write(out);
    return out;
}

double IS_InstrumentSettingsMv::NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel,
                                                 const Z_String& name, double value)
{
    double result = DBL_MAX;
    const bool found =
        WalkTable(instrument->Handle(), channel, name, [&](int32_t type, const IviRangeTableEntry& entry) {
            if (type == IVI_VAL_DISCRETE) {
                if (entry.discreteOrMinValue >= value && entry.discreteOrMinValue < result) {
                    result = entry.discreteOrMinValue;
                }
                return true;
            }
            if (type == IVI_VAL_RANGED) {
                if (entry.discreteOrMinValue <= value && value <= entry.maxValue) {
                    result = value + entry.coercedValue;
                    return false;
                }
                return true;
            }
            if (type == IVI_VAL_COERCED) {
                if (entry.coercedValue >= value && entry.coercedValue < result) {
                    result = entry.coercedValue;
                }
                return true;
            }
            return false;
        });
    return found ? result : value;
}

bool IS_InstrumentSettingsMv::IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel,
                                             const Z_String& name, double value)
{
    bool allowed = false;
    const bool found =
        WalkTable(instrument->Handle(), channel, name, [&](int32_t type, const IviRangeTableEntry& entry) {
            if (type == IVI_VAL_DISCRETE) {
                allowed = entry.discreteOrMinValue == value;
            } else if (type == IVI_VAL_RANGED || type == IVI_VAL_COERCED) {
                allowed = entry.discreteOrMinValue <= value && value <= entry.maxValue;
            }
            return !allowed && (type >= IVI_VAL_DISCRETE && type <= IVI_VAL_COERCED);
        });
    return found ? allowed : true;
}
