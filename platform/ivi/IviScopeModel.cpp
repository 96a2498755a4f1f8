#include "IviScopeModel.h"

#include "IviCLocaleScope.h"
#include "IviScopeDriver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

struct IviScopeModel::Attribute
{
    ViAttr id = 0;
    int32_t type = IVISIM_TYPE_INT32;
    int32_t flags = 0;
    bool perChannel = false;
    int32_t tableType = -1; // no table
    std::vector<IviSimulation::RangeEntry> entries;
    double number = 0.0;
};

struct IviScopeModel::BuiltTable
{
    int32_t version = -1;
    bool present = false;
    IviRangeTable table{};
    std::vector<IviRangeTableEntry> entries;
    std::vector<std::string> commands;
};

namespace {

using Entry = IviSimulation::RangeEntry;

constexpr int32_t ReadOnly = IVISIM_FLAG_NOT_USER_WRITABLE;

const std::vector<IviScopeModel::Attribute>& Attributes();

std::vector<Entry> Discrete(std::initializer_list<std::pair<double, const char*>> values)
{
    std::vector<Entry> entries;
    for (const auto& [value, command] : values) {
        entries.push_back(Entry{value, 0.0, 0.0, command, static_cast<int32_t>(value)});
    }
    return entries;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Format(double value)
{
    char text[40];
    const IviCLocaleScope cLocale;
    std::snprintf(text, sizeof text, "%.10G", value);
    return text;
}

bool ParseNumber(const std::string& text, double* value)
{
    const std::string trimmed = IviStore::Trim(text);
    if (trimmed.empty()) {
        return false;
    }
    char* end = nullptr;
    const IviCLocaleScope cLocale;
    *value = std::strtod(trimmed.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(*value);
}

// A quoted string argument, doubled quotes standing for one.
bool ParseQuoted(const std::string& text, std::string* value)
{
    const std::string trimmed = IviStore::Trim(text);
    if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') {
        return false;
    }
    value->clear();
    for (size_t i = 1; i + 1 < trimmed.size(); ++i) {
        if (trimmed[i] == '"') {
            if (i + 2 >= trimmed.size() || trimmed[i + 1] != '"') {
                return false;
            }
            ++i;
        }
        value->push_back(trimmed[i]);
    }
    return true;
}

// A header mnemonic in its long or short form (the leading capitals).
bool Mnemonic(const std::string& given, const char* pattern)
{
    std::string shortForm;
    for (const char* c = pattern; *c != '\0' && std::islower(static_cast<unsigned char>(*c)) == 0; ++c) {
        shortForm.push_back(*c);
    }
    const std::string upper = Upper(given);
    return upper == Upper(pattern) || upper == shortForm;
}

bool Header(const std::vector<std::string>& parts, std::initializer_list<const char*> pattern,
            size_t first = 0)
{
    if (parts.size() != first + pattern.size()) {
        return false;
    }
    size_t i = first;
    for (const char* mnemonic : pattern) {
        if (!Mnemonic(parts[i++], mnemonic)) {
            return false;
        }
    }
    return true;
}

// "CH<n>" or "REF<n>" with n from 1.
int32_t Numbered(const std::string& text, const char* prefix)
{
    const std::string upper = Upper(IviStore::Trim(text));
    const std::string head = prefix;
    if (upper.size() <= head.size() || upper.compare(0, head.size(), head) != 0 ||
        upper.size() > head.size() + 4) {
        return 0;
    }
    int32_t number = 0;
    for (size_t i = head.size(); i < upper.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(upper[i])) == 0) {
            return 0;
        }
        number = number * 10 + (upper[i] - '0');
    }
    return number;
}

// Never destroyed, like the sessions' registry: a host's threads may still
// read and write attributes while the process's static objects go.
const std::vector<IviScopeModel::Attribute>& Attributes()
{
    using A = IviScopeModel::Attribute;
    static const std::vector<A>& attributes = *new std::vector<A>([] {
        std::vector<A> list;
        list.push_back(A{IVISIM_ATTR_SIMULATE, IVISIM_TYPE_BOOLEAN, ReadOnly, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_CHANNEL_COUNT, IVISIM_TYPE_INT32, ReadOnly, false, -1, {}, 0.0});
        list.push_back(
            A{IVISIM_ATTR_IO_RESOURCE_DESCRIPTOR, IVISIM_TYPE_STRING, ReadOnly, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_LOGICAL_NAME, IVISIM_TYPE_STRING, ReadOnly, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_SUPPORTED_MODELS, IVISIM_TYPE_STRING, ReadOnly, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_MANUFACTURER, IVISIM_TYPE_STRING, ReadOnly, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_MODEL, IVISIM_TYPE_STRING, ReadOnly, false, -1, {}, 0.0});
        // The vertical range is coerced up to the next 1-2-5 step.
        std::vector<Entry> steps;
        double low = 0.0;
        for (double step : {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
            steps.push_back(Entry{low, step, step, "", 0});
            low = step;
        }
        list.push_back(
            A{IVISIM_ATTR_VERTICAL_RANGE, IVISIM_TYPE_REAL64, 0, true, IVISIM_RANGE_COERCED, steps, 1.0});
        list.push_back(A{IVISIM_ATTR_VERTICAL_OFFSET,
                         IVISIM_TYPE_REAL64,
                         0,
                         true,
                         IVISIM_RANGE_RANGED,
                         {Entry{-10.0, 10.0, 0.0, "", 0}},
                         0.0});
        list.push_back(A{IVISIM_ATTR_VERTICAL_COUPLING, IVISIM_TYPE_INT32, 0, true, IVISIM_RANGE_DISCRETE,
                         Discrete({{0, "AC"}, {1, "DC"}, {2, "GND"}}), 1.0});
        list.push_back(A{IVISIM_ATTR_CHANNEL_ENABLED, IVISIM_TYPE_BOOLEAN, 0, true, -1, {}, 1.0});
        list.push_back(A{IVISIM_ATTR_MAX_INPUT_FREQUENCY, IVISIM_TYPE_REAL64, 0, true, -1, {}, 500e6});
        list.push_back(A{IVISIM_ATTR_TIME_PER_RECORD,
                         IVISIM_TYPE_REAL64,
                         0,
                         false,
                         IVISIM_RANGE_RANGED,
                         {Entry{1e-9, 1000.0, 0.0, "", 0}},
                         1e-6});
        list.push_back(A{IVISIM_ATTR_MIN_POINTS,
                         IVISIM_TYPE_INT32,
                         0,
                         false,
                         IVISIM_RANGE_RANGED,
                         {Entry{1.0, 1e7, 1.0, "", 0}},
                         1000.0});
        list.push_back(A{IVISIM_ATTR_TRIGGER_TYPE, IVISIM_TYPE_INT32, 0, false, IVISIM_RANGE_DISCRETE,
                         Discrete({{1, "EDGE"},
                                   {2, "WIDTH"},
                                   {3, "RUNT"},
                                   {4, "GLITCH"},
                                   {5, "TV"},
                                   {6, "IMMEDIATE"},
                                   {7, "AC_LINE"}}),
                         1.0});
        list.push_back(A{IVISIM_ATTR_TRIGGER_SOURCE, IVISIM_TYPE_STRING, 0, false, -1, {}, 0.0});
        list.push_back(A{IVISIM_ATTR_TRIGGER_COUPLING, IVISIM_TYPE_INT32, 0, false, IVISIM_RANGE_DISCRETE,
                         Discrete({{0, "AC"}, {1, "DC"}, {3, "HFREJ"}, {4, "LFREJ"}, {5, "NOISEREJ"}}), 1.0});
        list.push_back(A{IVISIM_ATTR_TRIGGER_LEVEL,
                         IVISIM_TYPE_REAL64,
                         0,
                         false,
                         IVISIM_RANGE_RANGED,
                         {Entry{-10.0, 10.0, 0.0, "", 0}},
                         0.0});
        list.push_back(A{IVISIM_ATTR_TRIGGER_SLOPE, IVISIM_TYPE_INT32, 0, false, IVISIM_RANGE_DISCRETE,
                         Discrete({{0, ""}, {1, ""}}), 1.0});
        list.push_back(
            A{IVISIM_ATTR_ACQUISITION_TYPE, IVISIM_TYPE_INT32, 0, false, IVISIM_RANGE_DISCRETE,
              Discrete({{0, "NORMAL"}, {1, "PEAK_DETECT"}, {2, "HI_RES"}, {3, "ENVELOPE"}, {4, "AVERAGE"}}),
              0.0});
        list.push_back(A{IVISIM_ATTR_INPUT_IMPEDANCE, IVISIM_TYPE_REAL64, 0, true, IVISIM_RANGE_DISCRETE,
                         Discrete({{50.0, ""}, {1e6, ""}}), 1e6});
        list.push_back(A{IVISIM_ATTR_ACQUISITION_START_TIME,
                         IVISIM_TYPE_REAL64,
                         0,
                         false,
                         IVISIM_RANGE_RANGED,
                         {Entry{-1000.0, 1000.0, 0.0, "", 0}},
                         0.0});
        return list;
    }());
    return attributes;
}

} // namespace

IviScopeModel::IviScopeModel(const IviStore::Entry& entry, std::shared_ptr<IviScript> script)
    : m_entry(entry), m_script(std::move(script))
{
    if (m_entry.serial.empty()) {
        const auto mark = m_entry.logicalName.find("__");
        m_entry.serial = mark == std::string::npos ? "0" : m_entry.logicalName.substr(mark + 2);
    }
    const int32_t channels = ChannelCount();
    for (const Attribute& attribute : Attributes()) {
        for (int32_t channel = attribute.perChannel ? 1 : 0; channel <= (attribute.perChannel ? channels : 0);
             ++channel) {
            m_values[{attribute.id, channel}].number = attribute.number;
        }
    }
    m_values[{IVISIM_ATTR_SIMULATE, 0}].number = m_entry.simulate ? 1.0 : 0.0;
    m_values[{IVISIM_ATTR_CHANNEL_COUNT, 0}].number = channels;
    m_values[{IVISIM_ATTR_IO_RESOURCE_DESCRIPTOR, 0}].text = m_entry.resource;
    m_values[{IVISIM_ATTR_LOGICAL_NAME, 0}].text = m_entry.logicalName;
    m_values[{IVISIM_ATTR_SUPPORTED_MODELS, 0}].text = m_entry.supportedModels;
    m_values[{IVISIM_ATTR_MANUFACTURER, 0}].text = m_entry.manufacturer;
    m_values[{IVISIM_ATTR_MODEL, 0}].text = m_entry.model;
    m_values[{IVISIM_ATTR_TRIGGER_SOURCE, 0}].text =
        m_entry.channels.empty() ? std::string(IVISIM_EXTERNAL_SOURCE) : m_entry.channels.front();
}

IviScopeModel::~IviScopeModel() = default;

const std::string& IviScopeModel::LogicalName() const
{
    return m_entry.logicalName;
}

IviScript& IviScopeModel::Script() const
{
    return *m_script;
}

int32_t IviScopeModel::ChannelCount() const
{
    return static_cast<int32_t>(m_entry.channels.size());
}

int32_t IviScopeModel::ChannelOf(ViConstString name) const
{
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    const std::string wanted = Upper(name);
    for (size_t i = 0; i < m_entry.channels.size(); ++i) {
        if (Upper(m_entry.channels[i]) == wanted) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

ViStatus IviScopeModel::ChannelIndex(ViConstString name, ViInt32* index) const
{
    const int32_t channel = ChannelOf(name);
    if (channel == 0) {
        return IVISIM_ERROR_UNKNOWN_CHANNEL;
    }
    *index = channel;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ChannelName(ViInt32 index, ViConstString* name) const
{
    if (index < 1 || index > ChannelCount()) {
        return IVISIM_ERROR_UNKNOWN_CHANNEL;
    }
    *name = m_entry.channels[static_cast<size_t>(index - 1)].c_str();
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::CoerceChannel(ViConstString name, ViConstString* coerced) const
{
    return ChannelName(ChannelOf(name), coerced);
}

const IviScopeModel::Attribute* IviScopeModel::Find(ViAttr id) const
{
    for (const Attribute& attribute : Attributes()) {
        if (attribute.id == id) {
            return &attribute;
        }
    }
    return nullptr;
}

IviScript::Facts IviScopeModel::FactsFor(const Attribute& attribute) const
{
    if (const auto facts = m_script->FactsOf(attribute.id)) {
        return *facts;
    }
    return IviScript::Facts{attribute.type, attribute.flags, attribute.perChannel};
}

ViStatus IviScopeModel::Facts(ViAttr id, ViInt32* type, ViInt32* flags, bool* perChannel) const
{
    const Attribute* attribute = Find(id);
    if (attribute == nullptr) {
        return IVISIM_ERROR_UNKNOWN_ATTRIBUTE;
    }
    const IviScript::Facts facts = FactsFor(*attribute);
    if (type != nullptr) {
        *type = facts.type;
    }
    if (flags != nullptr) {
        *flags = facts.flags;
    }
    if (perChannel != nullptr) {
        *perChannel = facts.perChannel;
    }
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::RepCapName(ViAttr id, ViConstString* name) const
{
    bool perChannel = false;
    const ViStatus status = Facts(id, nullptr, nullptr, &perChannel);
    if (status == IVISIM_SUCCESS) {
        *name = perChannel ? "Channel" : "";
    }
    return status;
}

ViStatus IviScopeModel::RangeTable(ViConstString channel, ViAttr id, IviRangeTablePtr* table)
{
    IviScript::Facts facts;
    int32_t index = 0;
    const ViStatus status = Slot(channel, id, &facts, &index);
    if (status != IVISIM_SUCCESS) {
        return status;
    }
    auto& built = m_tables[id];
    if (!built) {
        built = std::make_unique<BuiltTable>();
    }
    const int32_t version = m_script->FactsVersion();
    if (built->version != version) {
        const IviScript::Table spec = TableSpec(id);
        // Made apart and put in place whole: a build that runs out of
        // memory part way leaves no table without its end for the next read.
        auto fresh = std::make_unique<BuiltTable>();
        fresh->version = version;
        fresh->present = spec.type >= 0 && !spec.entries.empty();
        fresh->commands.reserve(spec.entries.size());
        for (const Entry& entry : spec.entries) {
            fresh->commands.push_back(entry.command);
        }
        for (size_t i = 0; i < spec.entries.size(); ++i) {
            const Entry& entry = spec.entries[i];
            fresh->entries.push_back(IviRangeTableEntry{entry.value, entry.maximum, entry.coerced,
                                                        fresh->commands[i].data(), entry.commandValue});
        }
        fresh->entries.push_back(IviRangeTableEntry{0.0, 0.0, 0.0, IVISIM_RANGE_END_STRING, 0});
        fresh->table = IviRangeTable{spec.type, static_cast<ViBoolean>(1), static_cast<ViBoolean>(1), nullptr,
                                     fresh->entries.data()};
        // Earlier tables stay valid for their callers: a new one is built
        // beside them only when a test changed the facts.
        if (built->version >= 0) {
            m_retiredTables.push_back(std::move(built));
        }
        built = std::move(fresh);
    }
    *table = built->present ? &built->table : nullptr;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::Slot(ViConstString channel, ViAttr id, IviScript::Facts* facts, int32_t* index) const
{
    const Attribute* attribute = Find(id);
    if (attribute == nullptr) {
        return IVISIM_ERROR_UNKNOWN_ATTRIBUTE;
    }
    *facts = FactsFor(*attribute);
    *index = 0;
    if (facts->perChannel) {
        *index = ChannelOf(channel);
        if (*index == 0) {
            return IVISIM_ERROR_UNKNOWN_CHANNEL;
        }
    }
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::Typed(ViConstString channel, ViAttr id, ViInt32 type, bool write,
                              int32_t* index) const
{
    IviScript::Facts facts;
    const ViStatus status = Slot(channel, id, &facts, index);
    if (status != IVISIM_SUCCESS) {
        return status;
    }
    if (write && (facts.flags & IVISIM_FLAG_NOT_USER_WRITABLE) != 0) {
        return IVISIM_ERROR_NOT_WRITABLE;
    }
    return facts.type == type ? IVISIM_SUCCESS : IVISIM_ERROR_TYPE_MISMATCH;
}

IviScopeModel::Value IviScopeModel::ValueAt(ViAttr id, int32_t index) const
{
    const auto found = m_values.find({id, index});
    return found == m_values.end() ? Value{} : found->second;
}

ViStatus IviScopeModel::GetNumber(ViConstString channel, ViAttr id, ViInt32 type, ViReal64* value) const
{
    int32_t index = 0;
    const ViStatus status = Typed(channel, id, type, false, &index);
    if (status == IVISIM_SUCCESS) {
        *value = ValueAt(id, index).number;
    }
    return status;
}

ViStatus IviScopeModel::GetText(ViConstString channel, ViAttr id, std::string* value) const
{
    int32_t index = 0;
    const ViStatus status = Typed(channel, id, IVISIM_TYPE_STRING, false, &index);
    if (status == IVISIM_SUCCESS) {
        *value = ValueAt(id, index).text;
    }
    return status;
}

IviScript::Table IviScopeModel::TableSpec(ViAttr id) const
{
    if (auto scripted = m_script->TableOf(id)) {
        return *scripted;
    }
    const Attribute* attribute = Find(id);
    return IviScript::Table{attribute->tableType, attribute->entries};
}

ViStatus IviScopeModel::Check(ViAttr id, double* value) const
{
    const IviScript::Table spec = TableSpec(id);
    if (spec.type < 0 || spec.entries.empty()) {
        return IVISIM_SUCCESS;
    }
    for (const Entry& entry : spec.entries) {
        switch (spec.type) {
        case IVISIM_RANGE_DISCRETE:
            if (std::fabs(*value - entry.value) <= 1e-12 * std::max(1.0, std::fabs(*value))) {
                *value = entry.value;
                return IVISIM_SUCCESS;
            }
            break;
        case IVISIM_RANGE_RANGED:
            if (*value >= entry.value && *value <= entry.maximum) {
                return IVISIM_SUCCESS;
            }
            break;
        case IVISIM_RANGE_COERCED:
            if (*value > entry.value && *value <= entry.maximum) {
                *value = entry.coerced;
                return IVISIM_SUCCESS;
            }
            break;
        default:
            return IVISIM_SUCCESS;
        }
    }
    return IVISIM_ERROR_INVALID_VALUE;
}

ViStatus IviScopeModel::SetNumber(ViConstString channel, ViAttr id, ViInt32 type, ViReal64 value)
{
    int32_t index = 0;
    ViStatus status = Typed(channel, id, type, true, &index);
    if (status != IVISIM_SUCCESS || !std::isfinite(value)) {
        return status != IVISIM_SUCCESS ? status : IVISIM_ERROR_INVALID_VALUE;
    }
    if (type == IVISIM_TYPE_BOOLEAN) {
        value = value != 0.0 ? 1.0 : 0.0;
    }
    status = Check(id, &value);
    if (status == IVISIM_SUCCESS) {
        m_values[{id, index}].number = value;
    }
    return status;
}

ViStatus IviScopeModel::SetText(ViConstString channel, ViAttr id, ViConstString value)
{
    int32_t index = 0;
    const ViStatus status = Typed(channel, id, IVISIM_TYPE_STRING, true, &index);
    if (status != IVISIM_SUCCESS) {
        return status;
    }
    std::string text = value;
    if (id == IVISIM_ATTR_TRIGGER_SOURCE) {
        ViConstString coerced = nullptr;
        if (Upper(text) == IVISIM_EXTERNAL_SOURCE) {
            text = IVISIM_EXTERNAL_SOURCE;
        } else if (CoerceChannel(value, &coerced) == IVISIM_SUCCESS) {
            text = coerced;
        } else {
            return IVISIM_ERROR_INVALID_VALUE;
        }
    }
    m_values[{id, index}].text = text;
    return IVISIM_SUCCESS;
}

std::string IviScopeModel::AttributeText(ViAttr id, const std::string& channel) const
{
    IviScript::Facts facts;
    int32_t index = 0;
    if (Slot(channel.c_str(), id, &facts, &index) != IVISIM_SUCCESS) {
        return std::string();
    }
    const Value value = ValueAt(id, index);
    if (facts.type == IVISIM_TYPE_STRING) {
        return value.text;
    }
    char text[40];
    const IviCLocaleScope cLocale;
    std::snprintf(text, sizeof text, "%.15g", value.number);
    return text;
}

double IviScopeModel::Number(ViAttr id, int32_t channel) const
{
    const auto found = m_values.find({id, channel});
    return found == m_values.end() ? 0.0 : found->second.number;
}

void IviScopeModel::Store(ViAttr id, int32_t channel, double number)
{
    m_values[{id, channel}].number = number;
}

ViStatus IviScopeModel::Abort()
{
    m_initiated = false;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ConfigureTriggerModifier(ViInt32 modifier)
{
    if (modifier < 1 || modifier > 3) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    m_triggerModifier = modifier;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ConfigureTrigger(ViInt32 type, ViReal64 holdoff)
{
    double value = type;
    if (Check(IVISIM_ATTR_TRIGGER_TYPE, &value) != IVISIM_SUCCESS || !(holdoff >= 0.0)) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    Store(IVISIM_ATTR_TRIGGER_TYPE, 0, value);
    m_holdoff = holdoff;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ConfigureInitiateContinuous(ViBoolean continuous)
{
    m_continuous = continuous != 0;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ConfigureAcquisitionType(ViInt32 type)
{
    return SetNumber(nullptr, IVISIM_ATTR_ACQUISITION_TYPE, IVISIM_TYPE_INT32, type);
}

ViStatus IviScopeModel::ConfigureEdgeTriggerSource(ViConstString source, ViReal64 level, ViInt32 slope)
{
    if (source == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    double checkedLevel = level;
    double checkedSlope = slope;
    if (!std::isfinite(level) || Check(IVISIM_ATTR_TRIGGER_LEVEL, &checkedLevel) != IVISIM_SUCCESS ||
        Check(IVISIM_ATTR_TRIGGER_SLOPE, &checkedSlope) != IVISIM_SUCCESS) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    const ViStatus status = SetText(nullptr, IVISIM_ATTR_TRIGGER_SOURCE, source);
    if (status != IVISIM_SUCCESS) {
        return status;
    }
    Store(IVISIM_ATTR_TRIGGER_LEVEL, 0, checkedLevel);
    Store(IVISIM_ATTR_TRIGGER_SLOPE, 0, checkedSlope);
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ConfigureTriggerCoupling(ViInt32 coupling)
{
    return SetNumber(nullptr, IVISIM_ATTR_TRIGGER_COUPLING, IVISIM_TYPE_INT32, coupling);
}

ViStatus IviScopeModel::SampleMode(ViInt32* mode) const
{
    *mode = m_sampleMode;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::RecordLength(ViInt32* points) const
{
    *points = m_script->RecordLength().value_or(static_cast<int32_t>(Number(IVISIM_ATTR_MIN_POINTS)));
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::SampleRate(ViReal64* rate) const
{
    ViInt32 points = 0;
    RecordLength(&points);
    *rate = points / Number(IVISIM_ATTR_TIME_PER_RECORD);
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::Initiate()
{
    ViInt32 points = 0;
    RecordLength(&points);
    const int32_t acquisition = m_acquisitions + 1;
    // The records are made apart and put in place whole: a start that runs
    // out of memory part way leaves the acquisition before it, not one told
    // complete with the records of only some of its channels.
    std::map<int32_t, std::vector<double>> waveforms;
    // A sine and a little noise about the offset, within 0.4 of the range on
    // either side: inside the range, and new at each acquisition.
    uint32_t noise = 2463534242u + static_cast<uint32_t>(acquisition) * 2654435761u;
    for (int32_t channel = 1; channel <= ChannelCount(); ++channel) {
        if (Number(IVISIM_ATTR_CHANNEL_ENABLED, channel) == 0.0) {
            continue;
        }
        const double range = Number(IVISIM_ATTR_VERTICAL_RANGE, channel);
        const double offset = Number(IVISIM_ATTR_VERTICAL_OFFSET, channel);
        const double phase = 0.7 * acquisition + 1.3 * channel;
        std::vector<double> samples(static_cast<size_t>(std::max(points, 0)));
        for (size_t i = 0; i < samples.size(); ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double jitter = (static_cast<double>(noise % 2001u) / 1000.0 - 1.0) * 0.05;
            const double angle =
                2.0 * std::numbers::pi * 3.0 * static_cast<double>(i) / samples.size() + phase;
            samples[i] = offset + range * (0.35 * std::sin(angle) + jitter);
        }
        waveforms[channel] = std::move(samples);
    }
    m_acquisitions = acquisition;
    m_initiated = true;
    m_pollsSinceInitiate = 0;
    m_waveforms.swap(waveforms);
    // The record's time axis is that of its acquisition: settings written
    // before the fetch describe the next one.
    m_initialX = Number(IVISIM_ATTR_ACQUISITION_START_TIME);
    m_increment = points > 0 ? Number(IVISIM_ATTR_TIME_PER_RECORD) / points : 0.0;
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::Status(ViInt32* status)
{
    ++m_statusPolls;
    const auto scripted = m_initiated ? m_script->Status(m_pollsSinceInitiate) : std::nullopt;
    if (m_initiated) {
        ++m_pollsSinceInitiate;
    }
    *status = scripted.value_or(m_initiated ? IVISIM_ACQUISITION_COMPLETE : IVISIM_ACQUISITION_IN_PROGRESS);
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::Fetch(ViConstString channel, ViInt32 size, ViReal64* waveform, ViInt32* points,
                              ViReal64* initialX, ViReal64* increment) const
{
    if (waveform == nullptr || points == nullptr || initialX == nullptr || increment == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    const int32_t index = ChannelOf(channel);
    if (index == 0) {
        return IVISIM_ERROR_UNKNOWN_CHANNEL;
    }
    if (size < 0) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    if (m_acquisitions == 0) {
        return IVISIM_ERROR_NO_ACQUISITION;
    }
    const auto found = m_waveforms.find(index);
    if (found == m_waveforms.end()) {
        return IVISIM_ERROR_CHANNEL_DISABLED;
    }
    size_t count = std::min(found->second.size(), static_cast<size_t>(size));
    if (const auto scripted = m_script->FetchPoints()) {
        count = std::min(count, static_cast<size_t>(*scripted));
    }
    std::copy_n(found->second.begin(), count, waveform);
    *points = static_cast<ViInt32>(count);
    *initialX = m_script->InitialX().value_or(m_initialX);
    *increment = m_increment;
    return IVISIM_SUCCESS;
}

int32_t IviScopeModel::StatusPolls() const
{
    return m_statusPolls;
}

int32_t IviScopeModel::Acquisitions() const
{
    return m_acquisitions;
}

std::vector<double> IviScopeModel::LastWaveform(const std::string& channel) const
{
    const auto found = m_waveforms.find(ChannelOf(channel.c_str()));
    return found == m_waveforms.end() ? std::vector<double>() : found->second;
}

ViStatus IviScopeModel::Fail(int32_t code, const std::string& text)
{
    m_script->QueueError(code, text);
    return IVISIM_ERROR_INSTRUMENT;
}

void IviScopeModel::Reply(const std::string& text)
{
    // The line is made whole before it is put in: one that runs out of
    // memory would leave a reply without its terminator.
    m_pending += text + '\n';
}

ViStatus IviScopeModel::Write(ViConstString command)
{
    if (command == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    Keep(m_commands, command);
    Note(std::string("Ivi_WriteInstrData ") + command);
    // A scope drops a reply left unread when the next command comes: read
    // after that command's, it would answer a later query.
    m_pending.clear();
    return Command(IviStore::Trim(command));
}

ViStatus IviScopeModel::Command(const std::string& command)
{
    const auto blank = command.find_first_of(" \t");
    const std::string header = command.substr(0, blank);
    const std::string argument =
        blank == std::string::npos ? std::string() : IviStore::Trim(command.substr(blank));
    const bool query = !header.empty() && header.back() == '?';
    if (query) {
        if (const auto scripted = m_script->Reply(command)) {
            Reply(*scripted);
            return IVISIM_SUCCESS;
        }
    }
    if (Upper(header) == "*IDN?") {
        Reply(m_entry.manufacturer + "," + m_entry.model + "," + m_entry.serial + "," + m_entry.firmware);
        return IVISIM_SUCCESS;
    }
    if (!m_entry.scpi || header.empty()) {
        return Fail(-113, "Undefined header; " + command);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    const std::string bare = query ? header.substr(0, header.size() - 1) : header;
    for (size_t colon = bare.find(':');; colon = bare.find(':', start)) {
        parts.push_back(bare.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    if (!query && argument.empty()) {
        return Fail(-109, "Missing parameter; " + command);
    }
    double number = 0.0;
    const bool numeric = ParseNumber(argument, &number);
    auto needNumber = [&]() { return query || numeric; };

    if (Header(parts, {"LOCk"})) {
        if (query) {
            Reply(m_frontPanelLocked ? "ALL" : "NONE");
        } else if (Mnemonic(argument, "ALL") || Mnemonic(argument, "NONe")) {
            m_frontPanelLocked = Mnemonic(argument, "ALL");
        } else {
            return Fail(-224, "Illegal parameter value; " + command);
        }
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"ACQuire", "SAMPlingmode"})) {
        if (query) {
            Reply(m_sampleMode == 0 ? "RT" : "ET");
        } else if (Upper(argument) == "RT" || Upper(argument) == "ET") {
            m_sampleMode = Upper(argument) == "RT" ? 0 : 1;
        } else {
            return Fail(-224, "Illegal parameter value; " + command);
        }
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"ACQuire", "STATE"})) {
        const std::string value = Upper(argument);
        if (query) {
            Reply(m_running ? "1" : "0");
        } else if (value == "RUN" || value == "ON" || value == "1" || value == "STOP" || value == "OFF" ||
                   value == "0") {
            m_running = value == "RUN" || value == "ON" || value == "1";
        } else {
            return Fail(-224, "Illegal parameter value; " + command);
        }
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"SAVe", "WAVEform", "FILEFormat"})) {
        if (query) {
            Reply(m_fileFormat);
        } else if (Upper(argument) == "INTERN" || Upper(argument) == "SPREADSHEET") {
            m_fileFormat = Upper(argument);
        } else {
            return Fail(-224, "Illegal parameter value; " + command);
        }
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"SAVe", "WAVEform"}) && !query) {
        const auto comma = argument.find(',');
        const int32_t channel = comma == std::string::npos ? 0 : Numbered(argument.substr(0, comma), "CH");
        if (channel < 1 || channel > ChannelCount()) {
            return Fail(-224, "Illegal parameter value; " + command);
        }
        const std::string target = argument.substr(comma + 1);
        const auto found = m_waveforms.find(channel);
        const std::vector<double> samples =
            found == m_waveforms.end() ? std::vector<double>() : found->second;
        const int32_t reference = Numbered(target, "REF");
        std::string path;
        if (reference >= 1 && reference <= 4) {
            m_disk.SetReference(reference, samples);
        } else if (!ParseQuoted(target, &path)) {
            return Fail(-151, "Invalid string data; " + command);
        } else if (!m_disk.SaveFile(path, samples)) {
            return Fail(-256, "File name not found; " + command);
        }
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"FILESystem", "MKDir"}) && !query) {
        std::string path;
        if (!ParseQuoted(argument, &path)) {
            return Fail(-151, "Invalid string data; " + command);
        }
        return m_disk.MakeFolder(path) ? IVISIM_SUCCESS : Fail(-257, "File name error; " + command);
    }
    if (!needNumber()) {
        return Fail(-104, "Data type error; " + command);
    }
    if (Header(parts, {"HORizontal", "MODE", "RECOrdlength"})) {
        if (query) {
            ViInt32 points = 0;
            RecordLength(&points);
            Reply(std::to_string(points));
            return IVISIM_SUCCESS;
        }
        double points = std::round(number);
        if (Check(IVISIM_ATTR_MIN_POINTS, &points) != IVISIM_SUCCESS) {
            return Fail(-222, "Data out of range; " + command);
        }
        Store(IVISIM_ATTR_MIN_POINTS, 0, points);
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"HORizontal", "MODE", "SAMPLERate"})) {
        ViInt32 points = 0;
        RecordLength(&points);
        if (query) {
            ViReal64 rate = 0.0;
            SampleRate(&rate);
            Reply(Format(rate));
            return IVISIM_SUCCESS;
        }
        double time = number > 0.0 ? points / number : -1.0;
        if (Check(IVISIM_ATTR_TIME_PER_RECORD, &time) != IVISIM_SUCCESS) {
            return Fail(-222, "Data out of range; " + command);
        }
        Store(IVISIM_ATTR_TIME_PER_RECORD, 0, time);
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"HORizontal", "ACQDURATION"}) && query) {
        Reply(Format(Number(IVISIM_ATTR_TIME_PER_RECORD)));
        return IVISIM_SUCCESS;
    }
    if (Header(parts, {"HORizontal", "DELay", "TIMe"})) {
        if (query) {
            Reply(Format(Number(IVISIM_ATTR_ACQUISITION_START_TIME)));
            return IVISIM_SUCCESS;
        }
        if (Check(IVISIM_ATTR_ACQUISITION_START_TIME, &number) != IVISIM_SUCCESS) {
            return Fail(-222, "Data out of range; " + command);
        }
        Store(IVISIM_ATTR_ACQUISITION_START_TIME, 0, number);
        return IVISIM_SUCCESS;
    }
    const int32_t channel = parts.empty() ? 0 : Numbered(parts[0], "CH");
    if (channel >= 1 && channel <= ChannelCount()) {
        if (Header(parts, {"SCAle"}, 1)) {
            if (query) {
                Reply(Format(Number(IVISIM_ATTR_VERTICAL_RANGE, channel) / 10.0));
                return IVISIM_SUCCESS;
            }
            // The scale is kept as given, within the coerced table's span.
            if (!(number > 0.0 && number * 10.0 <= 50.0)) {
                return Fail(-222, "Data out of range; " + command);
            }
            Store(IVISIM_ATTR_VERTICAL_RANGE, channel, number * 10.0);
            return IVISIM_SUCCESS;
        }
        if (Header(parts, {"OFFSet"}, 1)) {
            if (query) {
                Reply(Format(Number(IVISIM_ATTR_VERTICAL_OFFSET, channel)));
                return IVISIM_SUCCESS;
            }
            if (Check(IVISIM_ATTR_VERTICAL_OFFSET, &number) != IVISIM_SUCCESS) {
                return Fail(-222, "Data out of range; " + command);
            }
            Store(IVISIM_ATTR_VERTICAL_OFFSET, channel, number);
            return IVISIM_SUCCESS;
        }
    }
    return Fail(-113, "Undefined header; " + command);
}

ViStatus IviScopeModel::Read(ViInt32 size, ViChar* buffer, ViInt32* count)
{
    if (buffer == nullptr || count == nullptr) {
        return IVISIM_ERROR_NULL_POINTER;
    }
    *count = 0;
    if (size <= 0) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    if (m_pending.empty()) {
        return IVISIM_ERROR_NO_REPLY;
    }
    const size_t taken = std::min(m_pending.size(), static_cast<size_t>(size));
    std::copy_n(m_pending.begin(), taken, buffer);
    m_pending.erase(0, taken);
    *count = static_cast<ViInt32>(taken);
    return IVISIM_SUCCESS;
}

ViStatus IviScopeModel::ErrorQuery(ViInt32* code, std::string* text)
{
    if (!m_script->PopError(code, text)) {
        *code = 0;
        *text = "No error";
    }
    return IVISIM_SUCCESS;
}

bool IviScopeModel::FrontPanelLocked() const
{
    return m_frontPanelLocked;
}

const IviScopeDisk& IviScopeModel::Disk() const
{
    return m_disk;
}

void IviScopeModel::Note(const std::string& entry)
{
    Keep(m_transcript, entry);
}

void IviScopeModel::Keep(std::deque<std::string>& entries, const std::string& entry)
{
    // The oldest goes only once the newest is in: an entry that runs out of
    // memory would leave the log an entry short.
    entries.push_back(entry);
    if (entries.size() > IviSimulation::TranscriptEntries) {
        entries.pop_front();
    }
}

std::vector<std::string> IviScopeModel::Transcript() const
{
    return {m_transcript.begin(), m_transcript.end()};
}

std::vector<std::string> IviScopeModel::Commands() const
{
    return {m_commands.begin(), m_commands.end()};
}

void IviScopeModel::ClearTranscript()
{
    m_transcript.clear();
    m_commands.clear();
}
