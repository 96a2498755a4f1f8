#include "CommaLocale.h"
#include "EnvironmentVariableHold.h"
#include "IviScopeDriver.h"
#include "IviSimulation.h"
#include "MissingTool.h"
#include "TurkishLocale.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const Store = R"(# three scopes and one that the store lists without channels
[Scope__0101]
manufacturer = Vornell Technologies
model = VS104
supportedModels = VS104, VS204
resource = TCPIP0::192.168.5.17::INSTR
simulate = 1
channels = CH1, CH2, CH3, CH4, EXT

[Tek__0202]
manufacturer = TEKTRONIX
model = DPO4104
supportedModels = DPO4104
serial = C010202
firmware = CF:91.1CT FV:v2.1
resource = TCPIP0::10.0.3.9::INSTR
simulate = 0
channels = CH1, CH2, CH3, CH4
commands = scpi
)";

class IviStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IviSimulation::Reset();
        IviSimulation::SetStoreText(Store);
    }
    void TearDown() override { IviSimulation::Reset(); }

    ViSession Open(const char* name)
    {
        ViSession vi = 0;
        EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>(name), 1, 0, "", &vi), IVISIM_SUCCESS);
        return vi;
    }

    static std::string Text(ViSession vi, ViAttr id, ViConstString channel = nullptr)
    {
        ViChar buffer[256] = {};
        EXPECT_EQ(IviScope_GetAttributeViString(vi, channel, id, 256, buffer), IVISIM_SUCCESS);
        return buffer;
    }

    static std::string Query(ViSession vi, const std::string& query)
    {
        ViSession specific = 0;
        EXPECT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
        EXPECT_EQ(Ivi_WriteInstrData(specific, query.c_str()), IVISIM_SUCCESS) << query;
        ViChar buffer[80];
        ViInt32 count = 0;
        EXPECT_EQ(Ivi_ReadInstrData(specific, 80, buffer, &count), IVISIM_SUCCESS) << query;
        return std::string(buffer, static_cast<size_t>(count));
    }

    static ViStatus Command(ViSession vi, const std::string& command)
    {
        ViSession specific = 0;
        EXPECT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
        return Ivi_WriteInstrData(specific, command.c_str());
    }
};

TEST_F(IviStandInTest, TheRecordsKeepTheirLayout)
{
    static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
    EXPECT_EQ(sizeof(ViSession), 4u);
    EXPECT_EQ(sizeof(ViStatus), 4u);
    EXPECT_EQ(sizeof(ViAttr), 4u);
    EXPECT_EQ(sizeof(ViInt32), 4u);
    EXPECT_EQ(sizeof(ViBoolean), 2u);
    EXPECT_EQ(sizeof(ViReal64), 8u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, discreteOrMinValue), 0u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, maxValue), 8u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, coercedValue), 16u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, cmdString), 24u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, cmdValue), 32u);
    EXPECT_EQ(sizeof(IviRangeTableEntry), 40u);
    EXPECT_EQ(offsetof(IviRangeTable, type), 0u);
    EXPECT_EQ(offsetof(IviRangeTable, hasMin), 4u);
    EXPECT_EQ(offsetof(IviRangeTable, hasMax), 6u);
    EXPECT_EQ(offsetof(IviRangeTable, customInfo), 8u);
    EXPECT_EQ(offsetof(IviRangeTable, rangeValues), 16u);
    // The table ends with its pointer: no padding after it.
    EXPECT_EQ(sizeof(IviRangeTable), 24u);
}

TEST_F(IviStandInTest, ASessionReadsTheIdentityOfItsStoreEntry)
{
    const ViSession vi = Open("Scope__0101");
    ASSERT_NE(vi, 0u);
    EXPECT_EQ(Text(vi, IVISIM_ATTR_MANUFACTURER), "Vornell Technologies");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_MODEL), "VS104");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_SUPPORTED_MODELS), "VS104, VS204");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_IO_RESOURCE_DESCRIPTOR), "TCPIP0::192.168.5.17::INSTR");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_LOGICAL_NAME), "Scope__0101");
    ViInt32 count = 0;
    EXPECT_EQ(IviScope_GetAttributeViInt32(vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count), IVISIM_SUCCESS);
    EXPECT_EQ(count, 5);
    ViBoolean simulate = 0;
    EXPECT_EQ(IviScope_GetAttributeViBoolean(vi, nullptr, IVISIM_ATTR_SIMULATE, &simulate), IVISIM_SUCCESS);
    EXPECT_EQ(simulate, 1);
    ViChar name[256];
    EXPECT_EQ(IviScope_GetChannelName(vi, 5, 256, name), IVISIM_SUCCESS);
    EXPECT_STREQ(name, "EXT");
    EXPECT_EQ(IviScope_GetChannelName(vi, 6, 256, name), IVISIM_ERROR_UNKNOWN_CHANNEL);
    ViSession specific = 0;
    ASSERT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
    ViConstString coerced = nullptr;
    EXPECT_EQ(Ivi_CoerceChannelName(specific, "ch2", &coerced), IVISIM_SUCCESS);
    EXPECT_STREQ(coerced, "CH2");
    EXPECT_EQ(Ivi_CoerceChannelName(specific, "CH9", &coerced), IVISIM_ERROR_UNKNOWN_CHANNEL);
    // The engine's channel table, by name and by number.
    ViInt32 index = 0;
    EXPECT_EQ(Ivi_GetChannelIndex(vi, "ch3", &index), IVISIM_SUCCESS);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(Ivi_GetChannelIndex(vi, IVISIM_EXTERNAL_SOURCE, &index), IVISIM_ERROR_UNKNOWN_CHANNEL);
    ViConstString nth = nullptr;
    EXPECT_EQ(Ivi_GetNthChannelString(vi, 4, &nth), IVISIM_SUCCESS);
    EXPECT_STREQ(nth, "CH4");
    for (ViInt32 outside : {0, -1, 6}) {
        EXPECT_EQ(Ivi_GetNthChannelString(vi, outside, &nth), IVISIM_ERROR_UNKNOWN_CHANNEL) << outside;
    }
    EXPECT_EQ(IviScope_close(vi), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_close(vi), IVISIM_ERROR_INVALID_SESSION);
    EXPECT_EQ(IviSimulation::OpenSessions(), 0);
}

TEST_F(IviStandInTest, OpeningNeedsAReadableStoreThatNamesTheScope)
{
    ViSession vi = 77;
    EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Nobody"), 1, 0, "", &vi),
              IVISIM_ERROR_UNKNOWN_LOGICAL_NAME);
    EXPECT_EQ(vi, 0u);
    ViStatus code = 0;
    ViChar text[256];
    EXPECT_EQ(IviScope_GetError(0, &code, 256, text), IVISIM_SUCCESS);
    EXPECT_EQ(code, IVISIM_ERROR_UNKNOWN_LOGICAL_NAME);
    EXPECT_NE(std::string(text).find("Nobody"), std::string::npos);

    struct Case
    {
        const char* store;
        const char* reason;
    };
    const Case cases[] = {
        {"model = X\n", "line 1: key before the first logical name"},
        {"[A]\nmodel\n", "line 2: no \"=\""},
        {"[A]\ncolour = red\n", "line 2: unknown key \"colour\""},
        {"[A]\nsimulate = yes\n", "line 2: simulate must be 0 or 1"},
        {"[A]\n[A]\n", "line 2: logical name \"A\" given twice"},
        {"[A\n", "line 1: malformed section"},
    };
    for (const Case& c : cases) {
        IviSimulation::SetStoreText(c.store);
        EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("A"), 1, 0, "", &vi), IVISIM_ERROR_STORE)
            << c.store;
        EXPECT_EQ(IviScope_GetError(0, &code, 256, text), IVISIM_SUCCESS);
        EXPECT_NE(std::string(text).find(c.reason), std::string::npos) << text;
    }
    EXPECT_EQ(IviSimulation::OpenSessions(), 0);
}

TEST_F(IviStandInTest, TheStoreFileIsNamedByTheEnvironment)
{
    IviSimulation::Reset();
    char path[] = "/tmp/ivi-store-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    FILE* file = fdopen(descriptor, "w");
    std::fputs(Store, file);
    std::fclose(file);
    const EnvironmentVariableHold store(IviSimulation::StoreVariable, path);
    const ViSession vi = Open("Tek__0202");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_MANUFACTURER), "TEKTRONIX");
    store.Set("/nonexistent/store");
    ViSession other = 0;
    EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0202"), 1, 0, "", &other),
              IVISIM_ERROR_STORE);
    store.Set(nullptr);
    EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0202"), 1, 0, "", &other),
              IVISIM_ERROR_UNKNOWN_LOGICAL_NAME);
    std::remove(path);
}

// A store variable that names a folder, as a user may give the folder of
// the store instead of its file, is a store that cannot be read: the error
// names the store, not the logical name looked up in it. So are a device and
// a pipe: /dev/zero was read without end and a pipe held the open until a
// writer came. The alarm ends a run that hangs.
TEST_F(IviStandInTest, AStoreThatIsNoFileCannotBeRead)
{
    char folder[] = "/tmp/ivi-store-folder-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string toZero = std::string(folder) + "/zero";
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(symlink("/dev/zero", toZero.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    alarm(120);
    const EnvironmentVariableHold held(IviSimulation::StoreVariable, nullptr);
    for (const std::string& store : {std::string(folder), toZero, pipe}) {
        IviSimulation::Reset();
        held.Set(store.c_str());
        ViSession vi = 0;
        EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Tek__0202"), 1, 0, "", &vi),
                  IVISIM_ERROR_STORE)
            << store;
        ViStatus code = 0;
        ViChar text[256] = {};
        EXPECT_EQ(IviScope_GetError(0, &code, 256, text), IVISIM_SUCCESS);
        EXPECT_NE(std::string(text).find(store), std::string::npos) << text;
    }
    alarm(0);
    std::remove(toZero.c_str());
    std::remove(pipe.c_str());
    rmdir(folder);
}

TEST_F(IviStandInTest, AttributesHaveTheirFacts)
{
    const ViSession vi = Open("Scope__0101");
    struct Case
    {
        ViAttr id;
        ViInt32 type;
        ViInt32 flags;
        const char* repCap;
    };
    const Case cases[] = {
        {IVISIM_ATTR_MODEL, IVISIM_TYPE_STRING, IVISIM_FLAG_NOT_USER_WRITABLE, ""},
        {IVISIM_ATTR_SIMULATE, IVISIM_TYPE_BOOLEAN, IVISIM_FLAG_NOT_USER_WRITABLE, ""},
        {IVISIM_ATTR_VERTICAL_RANGE, IVISIM_TYPE_REAL64, 0, "Channel"},
        {IVISIM_ATTR_VERTICAL_COUPLING, IVISIM_TYPE_INT32, 0, "Channel"},
        {IVISIM_ATTR_CHANNEL_ENABLED, IVISIM_TYPE_BOOLEAN, 0, "Channel"},
        {IVISIM_ATTR_TRIGGER_SOURCE, IVISIM_TYPE_STRING, 0, ""},
        {IVISIM_ATTR_MIN_POINTS, IVISIM_TYPE_INT32, 0, ""},
    };
    for (const Case& c : cases) {
        ViInt32 type = 0;
        ViInt32 flags = -1;
        ViConstString repCap = nullptr;
        EXPECT_EQ(Ivi_GetAttributeType(vi, c.id, &type), IVISIM_SUCCESS);
        EXPECT_EQ(Ivi_GetAttributeFlags(vi, c.id, &flags), IVISIM_SUCCESS);
        EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, c.id, &repCap), IVISIM_SUCCESS);
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(flags, c.flags) << c.id;
        ASSERT_NE(repCap, nullptr);
        EXPECT_STREQ(repCap, c.repCap) << c.id;
    }
    ViInt32 type = 0;
    EXPECT_EQ(Ivi_GetAttributeType(vi, 1250999, &type), IVISIM_ERROR_UNKNOWN_ATTRIBUTE);

    // Facts a test sets hold for the sessions of the name.
    IviSimulation::SetAttributeFacts("Scope__0101", IVISIM_ATTR_MIN_POINTS, 14, IVISIM_FLAG_NOT_USER_WRITABLE,
                                     true);
    ViInt32 flags = 0;
    ViConstString repCap = nullptr;
    EXPECT_EQ(Ivi_GetAttributeType(vi, IVISIM_ATTR_MIN_POINTS, &type), IVISIM_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeFlags(vi, IVISIM_ATTR_MIN_POINTS, &flags), IVISIM_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, IVISIM_ATTR_MIN_POINTS, &repCap), IVISIM_SUCCESS);
    EXPECT_EQ(type, 14);
    EXPECT_EQ(flags, IVISIM_FLAG_NOT_USER_WRITABLE);
    EXPECT_STREQ(repCap, "Channel");
}

TEST_F(IviStandInTest, WritesAreCheckedAgainstTypeFlagsChannelAndRange)
{
    const ViSession vi = Open("Scope__0101");
    struct Case
    {
        const char* what;
        ViConstString channel;
        ViAttr id;
        double value;
        ViStatus status;
        const char* stored; // the value afterwards
    };
    const Case cases[] = {
        {"discrete value", "CH1", IVISIM_ATTR_VERTICAL_COUPLING, 2, IVISIM_SUCCESS, "2"},
        {"not in the list", "CH1", IVISIM_ATTR_VERTICAL_COUPLING, 7, IVISIM_ERROR_INVALID_VALUE, "2"},
        {"coerced up", "CH2", IVISIM_ATTR_VERTICAL_RANGE, 0.3, IVISIM_SUCCESS, "0.5"},
        {"past the coerced steps", "CH2", IVISIM_ATTR_VERTICAL_RANGE, 60.0, IVISIM_ERROR_INVALID_VALUE,
         "0.5"},
        {"inside the range", "CH3", IVISIM_ATTR_VERTICAL_OFFSET, -2.5, IVISIM_SUCCESS, "-2.5"},
        {"outside the range", "CH3", IVISIM_ATTR_VERTICAL_OFFSET, 20.0, IVISIM_ERROR_INVALID_VALUE, "-2.5"},
        {"any case of a channel", "ch4", IVISIM_ATTR_VERTICAL_OFFSET, 1.0, IVISIM_SUCCESS, "1"},
        {"no channel", nullptr, IVISIM_ATTR_VERTICAL_OFFSET, 1.0, IVISIM_ERROR_UNKNOWN_CHANNEL, ""},
        {"read only", nullptr, IVISIM_ATTR_CHANNEL_COUNT, 3.0, IVISIM_ERROR_NOT_WRITABLE, "5"},
        {"not a number", nullptr, IVISIM_ATTR_TRIGGER_LEVEL, NAN, IVISIM_ERROR_INVALID_VALUE, "0"},
    };
    for (const Case& c : cases) {
        ViStatus status = 0;
        ViInt32 type = 0;
        ASSERT_EQ(Ivi_GetAttributeType(vi, c.id, &type), IVISIM_SUCCESS);
        if (type == IVISIM_TYPE_INT32) {
            status = IviScope_SetAttributeViInt32(vi, c.channel, c.id, static_cast<ViInt32>(c.value));
        } else {
            status = IviScope_SetAttributeViReal64(vi, c.channel, c.id, c.value);
        }
        EXPECT_EQ(status, c.status) << c.what;
        const std::string channel = c.channel == nullptr ? std::string() : std::string(c.channel);
        EXPECT_EQ(IviSimulation::AttributeText("Scope__0101", c.id, channel), c.stored) << c.what;
    }
    // A typed call on an attribute of another type.
    ViInt32 number = 0;
    EXPECT_EQ(IviScope_GetAttributeViInt32(vi, "CH1", IVISIM_ATTR_VERTICAL_RANGE, &number),
              IVISIM_ERROR_TYPE_MISMATCH);
    // The trigger source takes a channel in any case or the external input.
    EXPECT_EQ(IviScope_SetAttributeViString(vi, nullptr, IVISIM_ATTR_TRIGGER_SOURCE, "ch3"), IVISIM_SUCCESS);
    EXPECT_EQ(Text(vi, IVISIM_ATTR_TRIGGER_SOURCE), "CH3");
    EXPECT_EQ(IviScope_ConfigureEdgeTriggerSource(vi, IVISIM_EXTERNAL_SOURCE, 0.25, 0), IVISIM_SUCCESS);
    EXPECT_EQ(Text(vi, IVISIM_ATTR_TRIGGER_SOURCE), IVISIM_EXTERNAL_SOURCE);
    EXPECT_EQ(IviScope_ConfigureEdgeTriggerSource(vi, "CH7", 0.25, 0), IVISIM_ERROR_INVALID_VALUE);
    EXPECT_EQ(IviSimulation::AttributeText("Scope__0101", IVISIM_ATTR_TRIGGER_SLOPE), "0");
    EXPECT_EQ(IviSimulation::AttributeText("Scope__0101", IVISIM_ATTR_TRIGGER_LEVEL), "0.25");
}

TEST_F(IviStandInTest, RangeTablesComeInThreeKindsOrNone)
{
    const ViSession vi = Open("Scope__0101");
    IviRangeTablePtr table = nullptr;
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, "CH1", IVISIM_ATTR_VERTICAL_COUPLING, &table), IVISIM_SUCCESS);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, IVISIM_RANGE_DISCRETE);
    std::vector<std::string> commands;
    const IviRangeTableEntry* entry = table->rangeValues;
    for (; entry->cmdString != IVISIM_RANGE_END_STRING; ++entry) {
        commands.push_back(entry->cmdString);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"AC", "DC", "GND"}));
    EXPECT_EQ(entry->discreteOrMinValue, 0.0);
    EXPECT_EQ(entry->cmdValue, 0);

    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_TIME_PER_RECORD, &table), IVISIM_SUCCESS);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, IVISIM_RANGE_RANGED);
    EXPECT_EQ(table->rangeValues[0].discreteOrMinValue, 1e-9);
    EXPECT_EQ(table->rangeValues[0].maxValue, 1000.0);

    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, "CH1", IVISIM_ATTR_VERTICAL_RANGE, &table), IVISIM_SUCCESS);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, IVISIM_RANGE_COERCED);
    EXPECT_EQ(table->rangeValues[5].coercedValue, 0.5);

    table = reinterpret_cast<IviRangeTablePtr>(&commands);
    EXPECT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_TRIGGER_SOURCE, &table), IVISIM_SUCCESS);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_VERTICAL_RANGE, &table),
              IVISIM_ERROR_UNKNOWN_CHANNEL);

    // A scripted table replaces the scope's, and the old one stays readable.
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_MIN_POINTS, &table), IVISIM_SUCCESS);
    const IviRangeTablePtr before = table;
    IviSimulation::SetRangeTable("Scope__0101", IVISIM_ATTR_MIN_POINTS, IVISIM_RANGE_DISCRETE,
                                 {{8, 0, 0, "", 0}, {16, 0, 0, "", 0}, {64, 0, 0, "", 0}});
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_MIN_POINTS, &table), IVISIM_SUCCESS);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, IVISIM_RANGE_DISCRETE);
    EXPECT_EQ(table->rangeValues[2].discreteOrMinValue, 64.0);
    EXPECT_STREQ(table->rangeValues[2].cmdString, "");
    EXPECT_EQ(table->rangeValues[3].cmdString, IVISIM_RANGE_END_STRING);
    EXPECT_EQ(before->type, IVISIM_RANGE_RANGED);
    EXPECT_EQ(IviScope_SetAttributeViInt32(vi, nullptr, IVISIM_ATTR_MIN_POINTS, 32),
              IVISIM_ERROR_INVALID_VALUE);
    EXPECT_EQ(IviScope_SetAttributeViInt32(vi, nullptr, IVISIM_ATTR_MIN_POINTS, 16), IVISIM_SUCCESS);
    IviSimulation::SetRangeTable("Scope__0101", IVISIM_ATTR_MIN_POINTS, IVISIM_RANGE_DISCRETE, {});
    ASSERT_EQ(Ivi_GetAttrRangeTable(vi, nullptr, IVISIM_ATTR_MIN_POINTS, &table), IVISIM_SUCCESS);
    EXPECT_EQ(table, nullptr);
}

TEST_F(IviStandInTest, AnAcquisitionGivesOneWaveformInsideTheRangeAtEveryFetch)
{
    const ViSession vi = Open("Scope__0101");
    ASSERT_EQ(IviScope_SetAttributeViReal64(vi, "CH2", IVISIM_ATTR_VERTICAL_RANGE, 2.0), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_SetAttributeViReal64(vi, "CH2", IVISIM_ATTR_VERTICAL_OFFSET, 0.5), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_SetAttributeViBoolean(vi, "CH4", IVISIM_ATTR_CHANNEL_ENABLED, 0), IVISIM_SUCCESS);
    std::vector<double> first(1000);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0;
    ViReal64 increment = 0.0;
    EXPECT_EQ(IviScope_FetchWaveform(vi, "CH2", 1000, first.data(), &points, &initialX, &increment),
              IVISIM_ERROR_NO_ACQUISITION);
    ViInt32 status = -1;
    EXPECT_EQ(IviScope_AcquisitionStatus(vi, &status), IVISIM_SUCCESS);
    EXPECT_EQ(status, IVISIM_ACQUISITION_IN_PROGRESS);

    IviSimulation::SetAcquisitionStatuses("Scope__0101", {0, 0, 1});
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    std::vector<ViInt32> polled;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(IviScope_AcquisitionStatus(vi, &status), IVISIM_SUCCESS);
        polled.push_back(status);
    }
    EXPECT_EQ(polled, (std::vector<ViInt32>{0, 0, 1, 1}));
    EXPECT_EQ(IviSimulation::StatusPolls("Scope__0101"), 5);

    ASSERT_EQ(IviScope_FetchWaveform(vi, "CH2", 1000, first.data(), &points, &initialX, &increment),
              IVISIM_SUCCESS);
    EXPECT_EQ(points, 1000);
    EXPECT_EQ(initialX, 0.0);
    EXPECT_DOUBLE_EQ(increment, 1e-9);
    for (double sample : first) {
        ASSERT_GE(sample, 0.5 - 1.0);
        ASSERT_LE(sample, 0.5 + 1.0);
    }
    EXPECT_EQ(first, IviSimulation::LastWaveform("Scope__0101", "CH2"));
    std::vector<double> again(1000);
    ASSERT_EQ(IviScope_FetchWaveform(vi, "ch2", 1000, again.data(), &points, &initialX, &increment),
              IVISIM_SUCCESS);
    EXPECT_EQ(again, first);
    EXPECT_EQ(IviScope_FetchWaveform(vi, "CH4", 1000, again.data(), &points, &initialX, &increment),
              IVISIM_ERROR_CHANNEL_DISABLED);

    // Scripted record length, points and initial x; a new acquisition gives new samples.
    IviSimulation::SetRecordLength("Scope__0101", 500);
    IviSimulation::SetFetchPoints("Scope__0101", 300);
    IviSimulation::SetInitialX("Scope__0101", -2e-7);
    ViInt32 length = 0;
    ASSERT_EQ(IviScope_ActualRecordLength(vi, &length), IVISIM_SUCCESS);
    EXPECT_EQ(length, 500);
    ViReal64 rate = 0.0;
    ASSERT_EQ(IviScope_SampleRate(vi, &rate), IVISIM_SUCCESS);
    EXPECT_DOUBLE_EQ(rate, 5e8);
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_FetchWaveform(vi, "CH2", 1000, again.data(), &points, &initialX, &increment),
              IVISIM_SUCCESS);
    EXPECT_EQ(points, 300);
    EXPECT_EQ(initialX, -2e-7);
    EXPECT_DOUBLE_EQ(increment, 2e-9);
    EXPECT_EQ(IviSimulation::LastWaveform("Scope__0101", "CH2").size(), 500u);
    EXPECT_NE(std::vector<double>(again.begin(), again.begin() + 300),
              std::vector<double>(first.begin(), first.begin() + 300));
    ASSERT_EQ(IviScope_FetchWaveform(vi, "CH2", 10, again.data(), &points, &initialX, &increment),
              IVISIM_SUCCESS);
    EXPECT_EQ(points, 10);
    EXPECT_EQ(IviSimulation::Acquisitions("Scope__0101"), 2);
}

// A fetch describes the time axis its acquisition was made with: settings
// written between the start and the fetch hold for the next acquisition,
// whose record the fetch then describes.
TEST_F(IviStandInTest, AFetchGivesTheTimeAxisOfItsAcquisition)
{
    const ViSession vi = Open("Scope__0101");
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    struct Change
    {
        const char* name;
        ViAttr id;
        double value;
    };
    for (const Change& change : {Change{"record length", IVISIM_ATTR_MIN_POINTS, 500},
                                 Change{"time per record", IVISIM_ATTR_TIME_PER_RECORD, 4e-6},
                                 Change{"start time", IVISIM_ATTR_ACQUISITION_START_TIME, 2e-7}}) {
        SCOPED_TRACE(change.name);
        const ViStatus written =
            change.id == IVISIM_ATTR_MIN_POINTS
                ? IviScope_SetAttributeViInt32(vi, nullptr, change.id, static_cast<ViInt32>(change.value))
                : IviScope_SetAttributeViReal64(vi, nullptr, change.id, change.value);
        ASSERT_EQ(written, IVISIM_SUCCESS);
        std::vector<double> samples(1000);
        ViInt32 points = 0;
        ViReal64 initialX = -1.0;
        ViReal64 increment = 0.0;
        ASSERT_EQ(IviScope_FetchWaveform(vi, "CH1", 1000, samples.data(), &points, &initialX, &increment),
                  IVISIM_SUCCESS);
        EXPECT_EQ(points, 1000);
        EXPECT_EQ(initialX, 0.0);
        EXPECT_DOUBLE_EQ(increment, 1e-9);
    }
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    std::vector<double> samples(1000);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0;
    ViReal64 increment = 0.0;
    ASSERT_EQ(IviScope_FetchWaveform(vi, "CH1", 1000, samples.data(), &points, &initialX, &increment),
              IVISIM_SUCCESS);
    EXPECT_EQ(points, 500);
    EXPECT_EQ(initialX, 2e-7);
    EXPECT_DOUBLE_EQ(increment, 8e-9);
}

TEST_F(IviStandInTest, ScriptedStatusesFailCallsAfterTheirPassingCalls)
{
    IviSimulation::SetFailure("Scope__0101", "IviScope_InitWithOptions", IVISIM_WARN_ID_QUERY_SKIPPED, 0, 1);
    ViSession vi = 0;
    EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Scope__0101"), 1, 0, "", &vi),
              IVISIM_WARN_ID_QUERY_SKIPPED);
    EXPECT_NE(vi, 0u);
    IviSimulation::SetFailure("Scope__0101", "IviScope_InitWithOptions", IVISIM_ERROR_INSTRUMENT, 0, 1);
    ViSession refused = 0;
    EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>("Scope__0101"), 1, 0, "", &refused),
              IVISIM_ERROR_INSTRUMENT);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(IviSimulation::OpenSessions(), 1);

    IviSimulation::SetFailure("Scope__0101", "IviScope_AcquisitionStatus", IVISIM_WARN_SETUP_ADAPTED, 2, 2);
    std::vector<ViStatus> statuses;
    for (int i = 0; i < 5; ++i) {
        ViInt32 value = 0;
        statuses.push_back(IviScope_AcquisitionStatus(vi, &value));
    }
    EXPECT_EQ(statuses,
              (std::vector<ViStatus>{0, 0, IVISIM_WARN_SETUP_ADAPTED, IVISIM_WARN_SETUP_ADAPTED, 0}));
    // The failing calls left the session's pending error, read once; a read
    // refused for its buffer leaves it pending.
    ViStatus code = 0;
    ViChar text[256];
    for (const ViInt32 size : {0, -1}) {
        EXPECT_EQ(IviScope_GetError(vi, &code, size, text), IVISIM_ERROR_INVALID_VALUE) << size;
    }
    ASSERT_EQ(IviScope_GetError(vi, &code, 256, text), IVISIM_SUCCESS);
    EXPECT_EQ(code, IVISIM_WARN_SETUP_ADAPTED);
    EXPECT_NE(std::string(text).find("IviScope_AcquisitionStatus"), std::string::npos);
    ASSERT_EQ(IviScope_GetError(vi, &code, 256, text), IVISIM_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(IviStandInTest, EveryCodeHasADescription)
{
    struct Case
    {
        ViStatus status;
        const char* text;
    };
    const Case cases[] = {
        {IVISIM_SUCCESS, "Success"},
        {IVISIM_ERROR_INSTRUMENT, "error of its own"},
        {IVISIM_ERROR_INVALID_SESSION, "Invalid session"},
        {IVISIM_WARN_SETUP_ADAPTED, "Warning: the setup was adapted"},
        {IVISIM_WARN_ID_QUERY_SKIPPED, "Warning: the identification query"},
        {static_cast<ViStatus>(0xBFFA7777), "Unknown status code 0xBFFA7777"},
        {0x12345, "Unknown"},
    };
    for (const Case& c : cases) {
        ViChar text[256];
        EXPECT_EQ(IviScope_error_message(0, c.status, text), IVISIM_SUCCESS);
        EXPECT_NE(std::string(text).find(c.text), std::string::npos) << text;
        const bool known = std::string(text).find("Unknown") == std::string::npos;
        EXPECT_EQ(known, std::string(c.text).find("Unknown") == std::string::npos) << text;
    }
}

// Every status of the engine's header is one the driver knows: none of
// their descriptions carries the mark of a code it does not know, which
// would make a caller drop the report of the failure.
TEST_F(IviStandInTest, NoStatusOfTheEngineReadsAsUnknown)
{
    const ViStatus statuses[] = {
        IVISIM_SUCCESS,
        IVISIM_ERROR_INSTRUMENT,
        IVISIM_ERROR_NOT_SUPPORTED,
        IVISIM_ERROR_NULL_POINTER,
        IVISIM_ERROR_INVALID_SESSION,
        IVISIM_ERROR_UNKNOWN_ATTRIBUTE,
        IVISIM_ERROR_INVALID_VALUE,
        IVISIM_ERROR_TYPE_MISMATCH,
        IVISIM_ERROR_NOT_WRITABLE,
        IVISIM_ERROR_UNKNOWN_CHANNEL,
        IVISIM_ERROR_UNKNOWN_LOGICAL_NAME,
        IVISIM_ERROR_STORE,
        IVISIM_ERROR_NO_ACQUISITION,
        IVISIM_ERROR_CHANNEL_DISABLED,
        IVISIM_ERROR_NO_REPLY,
        IVISIM_ERROR_NOT_LOCKED,
        IVISIM_ERROR_UNEXPECTED_RESPONSE,
        IVISIM_WARN_SETUP_ADAPTED,
        IVISIM_WARN_ID_QUERY_SKIPPED,
    };
    for (const ViStatus status : statuses) {
        ViChar text[256];
        ASSERT_EQ(IviScope_error_message(0, status, text), IVISIM_SUCCESS);
        EXPECT_NE(text[0], '\0') << std::hex << status;
        EXPECT_EQ(std::string(text).find("Unknown"), std::string::npos) << std::hex << status << ": " << text;
    }

    // The pending error of a failed call carries the same description.
    const ViSession vi = Open("Tek__0202");
    ViChar name[64];
    ASSERT_EQ(IviScope_GetChannelName(vi, 9, sizeof name, name), IVISIM_ERROR_UNKNOWN_CHANNEL);
    ViStatus code = 0;
    ViChar pending[256];
    ASSERT_EQ(IviScope_GetError(vi, &code, sizeof pending, pending), IVISIM_SUCCESS);
    EXPECT_EQ(code, IVISIM_ERROR_UNKNOWN_CHANNEL);
    EXPECT_EQ(std::string(pending).find("Unknown"), std::string::npos) << pending;
}

TEST_F(IviStandInTest, CommandsAndQueriesActOnTheScope)
{
    const ViSession vi = Open("Tek__0202");
    struct Case
    {
        const char* command; // then a query and its reply
        const char* query;
        const char* reply;
    };
    const Case cases[] = {
        {"HOR:MODE:RECO 1048576", "HOR:MODE:RECO?", "1048576\n"},
        {"HOR:MODE:RECO 1000", "HORIZONTAL:MODE:RECORDLENGTH?", "1000\n"},
        {"HOR:MODE:SAMPLER 1e9", "HOR:MODE:SAMPLER?", "1000000000\n"},
        {"HOR:MODE:SAMPLER 2e9", "HOR:ACQDURATION?", "5E-07\n"},
        {"HOR:DEL:TIM -1.5e-6", "HOR:DEL:TIM?", "-1.5E-06\n"},
        {"CH3:SCA 0.8", "CH3:SCA?", "0.8\n"},
        {"CH2:OFFS -0.25", "ch2:offset?", "-0.25\n"},
        {"LOCK ALL", "LOCK?", "ALL\n"},
        {"LOCK NON", "LOCK?", "NONE\n"},
        {"ACQ:SAMP ET", "ACQ:SAMP?", "ET\n"},
        {"ACQ:STATE STOP", "ACQ:STATE?", "0\n"},
        {"SAV:WAVE:FILEF INTERN", "SAV:WAVE:FILEF?", "INTERN\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Command(vi, c.command), IVISIM_SUCCESS) << c.command;
        EXPECT_EQ(Query(vi, c.query), c.reply) << c.query;
    }
    EXPECT_EQ(IviSimulation::AttributeText("Tek__0202", IVISIM_ATTR_VERTICAL_RANGE, "CH3"), "8");
    EXPECT_EQ(IviSimulation::AttributeText("Tek__0202", IVISIM_ATTR_ACQUISITION_START_TIME), "-1.5e-06");
    ViInt32 mode = 0;
    ASSERT_EQ(IviScope_SampleMode(vi, &mode), IVISIM_SUCCESS);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(Query(vi, "*IDN?"), "TEKTRONIX,DPO4104,C010202,CF:91.1CT FV:v2.1\n");
    EXPECT_EQ(IviSimulation::Commands("Tek__0202").front(), "HOR:MODE:RECO 1048576");
    EXPECT_EQ(IviSimulation::Transcript("Tek__0202").front(), "Ivi_WriteInstrData HOR:MODE:RECO 1048576");

    // Refused commands leave an error of the scope's own.
    const char* refused[] = {"HOR:MODE:RECO 0", "HOR:MODE:RECO many", "CH9:SCA 1", "CH1:SCA -1", "LOCK SOME",
                             "BOGUS 1",         "HOR:ACQDURATION 1",  "LOCK"};
    for (const char* command : refused) {
        EXPECT_EQ(Command(vi, command), IVISIM_ERROR_INSTRUMENT) << command;
        ViInt32 code = 0;
        ViChar text[256];
        ASSERT_EQ(IviScope_error_query(vi, &code, text), IVISIM_SUCCESS);
        EXPECT_LT(code, 0) << command;
        EXPECT_NE(std::string(text).find(command), std::string::npos) << text;
    }
    ViInt32 code = 7;
    ViChar text[256];
    ASSERT_EQ(IviScope_error_query(vi, &code, text), IVISIM_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "No error");

    // A scope without the command set answers only its identity.
    const ViSession vornell = Open("Scope__0101");
    EXPECT_EQ(Query(vornell, "*IDN?"), "Vornell Technologies,VS104,0101,1.0\n");
    EXPECT_EQ(Command(vornell, "LOCK ALL"), IVISIM_ERROR_INSTRUMENT);
}

// A scope's command set writes its numbers with a decimal point whatever
// the locale of the program that talks to it, and so does the class
// driver's record of the calls.
TEST_F(IviStandInTest, NumbersReadAndWriteAlikeInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const ViSession vi = Open("Tek__0202");
    struct Case
    {
        const char* command; // then a query and its reply
        const char* query;
        const char* reply;
    };
    const Case cases[] = {
        {"HOR:MODE:SAMPLER 2e9", "HOR:ACQDURATION?", "5E-07\n"},
        {"HOR:DEL:TIM -1.5e-6", "HOR:DEL:TIM?", "-1.5E-06\n"},
        {"CH3:SCA 0.8", "CH3:SCA?", "0.8\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Command(vi, c.command), IVISIM_SUCCESS) << c.command;
        EXPECT_EQ(Query(vi, c.query), c.reply) << c.query;
    }
    EXPECT_EQ(Command(vi, "CH3:SCA 0,5"), IVISIM_ERROR_INSTRUMENT);
    EXPECT_EQ(IviSimulation::AttributeText("Tek__0202", IVISIM_ATTR_ACQUISITION_START_TIME), "-1.5e-06");

    const ViSession vornell = Open("Scope__0101");
    ASSERT_EQ(IviScope_ConfigureEdgeTriggerSource(vornell, "CH2", 0.5, 1), IVISIM_SUCCESS);
    EXPECT_EQ(IviSimulation::Transcript("Scope__0101").back(),
              "IviScope_ConfigureEdgeTriggerSource CH2 0.5 1");
}

TEST_F(IviStandInTest, RepliesAreReadByPartsAndCanBeScripted)
{
    const ViSession vi = Open("Tek__0202");
    ViSession specific = 0;
    ASSERT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
    ViChar buffer[16];
    ViInt32 count = -1;
    EXPECT_EQ(Ivi_ReadInstrData(specific, 16, buffer, &count), IVISIM_ERROR_NO_REPLY);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(Ivi_WriteInstrData(specific, "*IDN?"), IVISIM_SUCCESS);
    std::string reply;
    while (Ivi_ReadInstrData(specific, 16, buffer, &count) == IVISIM_SUCCESS) {
        ASSERT_LE(count, 16);
        reply.append(buffer, static_cast<size_t>(count));
    }
    EXPECT_EQ(reply, "TEKTRONIX,DPO4104,C010202,CF:91.1CT FV:v2.1\n");

    IviSimulation::SetReply("Tek__0202", "CH2:SCA?", "5.0E-1");
    IviSimulation::SetReply("Tek__0202", "*IDN?", "A,B");
    EXPECT_EQ(Query(vi, "CH2:SCA?"), "5.0E-1\n");
    EXPECT_EQ(Query(vi, "*IDN?"), "A,B\n");
    IviSimulation::SetFailure("Tek__0202", "Ivi_ReadInstrData", IVISIM_ERROR_INSTRUMENT, 0, 10);
    ASSERT_EQ(Ivi_WriteInstrData(specific, "LOCK?"), IVISIM_SUCCESS);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Ivi_ReadInstrData(specific, 16, buffer, &count), IVISIM_ERROR_INSTRUMENT);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(Ivi_ReadInstrData(specific, 16, buffer, &count), IVISIM_SUCCESS);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "NONE\n");
    // A reply left unread, whole or in part, goes with the next command.
    for (const char* next : {"CH2:SCA?", "ACQ:STATE RUN"}) {
        ASSERT_EQ(Ivi_WriteInstrData(specific, "*IDN?"), IVISIM_SUCCESS);
        ASSERT_EQ(Ivi_ReadInstrData(specific, 2, buffer, &count), IVISIM_SUCCESS);
        ASSERT_EQ(Ivi_WriteInstrData(specific, next), IVISIM_SUCCESS);
        const bool query = std::string(next).back() == '?';
        EXPECT_EQ(Ivi_ReadInstrData(specific, 16, buffer, &count),
                  query ? IVISIM_SUCCESS : IVISIM_ERROR_NO_REPLY)
            << next;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), query ? "5.0E-1\n" : "") << next;
    }
}

TEST_F(IviStandInTest, TheDiskKeepsFoldersFilesAndReferences)
{
    const ViSession vi = Open("Tek__0202");
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    struct Case
    {
        const char* command;
        ViStatus status;
    };
    const Case cases[] = {
        {"FILESystem:MKDir \"D:\\runs\\exp1\"", IVISIM_SUCCESS},
        {"FILESystem:MKDir \"D:\\runs\\exp1\"", IVISIM_SUCCESS},
        {"FILES:MKD \"d:\\RUNS\"", IVISIM_SUCCESS},
        {"FILESystem:MKDir \"/data/exp1\"", IVISIM_ERROR_INSTRUMENT},
        {"FILESystem:MKDir D:\\x", IVISIM_ERROR_INSTRUMENT},
        {"FILESystem:MKDir \"C:\\say \"\"hi\"\"\"", IVISIM_SUCCESS},
        {"SAV:WAVE CH1,\"D:\\runs\\exp1\\scope_CH1.wfm\"", IVISIM_SUCCESS},
        {"SAV:WAVE CH2,\"D:\\missing\\scope_CH2.wfm\"", IVISIM_ERROR_INSTRUMENT},
        {"SAV:WAVE CH5,REF1", IVISIM_ERROR_INSTRUMENT},
        {"SAV:WAVE CH2,REF2", IVISIM_SUCCESS},
        {"SAV:WAVE CH3,REF9", IVISIM_ERROR_INSTRUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Command(vi, c.command), c.status) << c.command;
    }
    EXPECT_EQ(IviSimulation::Folders("Tek__0202"),
              (std::vector<std::string>{"C:\\say \"hi\"", "D:\\runs", "D:\\runs\\exp1"}));
    EXPECT_EQ(IviSimulation::Files("Tek__0202"), (std::vector<std::string>{"D:\\runs\\exp1\\scope_CH1.wfm"}));
    EXPECT_EQ(IviSimulation::References("Tek__0202"), (std::vector<int32_t>{2}));
}

// A scope's disk has no letter case in any locale: a Turkish program's case
// tables keep the 'i' of "Fig" apart from the 'I' of "FIG".
TEST_F(IviStandInTest, TheDiskIgnoresLetterCaseInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    const ViSession vi = Open("Tek__0202");
    ASSERT_EQ(IviScope_InitiateAcquisition(vi), IVISIM_SUCCESS);
    for (const char* command : {"FILESystem:MKDir \"D:\\Fig\"", "SAV:WAVE CH1,\"D:\\FIG\\scope_CH1.wfm\"",
                                "FILESystem:MKDir \"d:\\FIG\"", "SAV:WAVE CH1,\"d:\\fig\\SCOPE_CH1.WFM\""}) {
        EXPECT_EQ(Command(vi, command), IVISIM_SUCCESS) << command;
    }
    EXPECT_EQ(IviSimulation::Folders("Tek__0202"), (std::vector<std::string>{"D:\\Fig"}));
    EXPECT_EQ(IviSimulation::Files("Tek__0202"), (std::vector<std::string>{"d:\\fig\\SCOPE_CH1.WFM"}));
}

TEST_F(IviStandInTest, TheTranscriptHoldsTheCallsThatActOnTheScope)
{
    const ViSession vi = Open("Scope__0101");
    ViInt32 value = 0;
    ASSERT_EQ(IviScope_GetAttributeViInt32(vi, "CH1", IVISIM_ATTR_VERTICAL_COUPLING, &value), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_Abort(vi), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureTriggerModifier(vi, 1), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureTrigger(vi, 1, 0.0), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureInitiateContinuous(vi, 0), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureAcquisitionType(vi, 0), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_SetAttributeViInt32(vi, "CH2", IVISIM_ATTR_VERTICAL_COUPLING, 2), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureEdgeTriggerSource(vi, "CH2", 0.5, 1), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_ConfigureTriggerCoupling(vi, 4), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_ConfigureTrigger(vi, 9, 0.0), IVISIM_ERROR_INVALID_VALUE);
    EXPECT_EQ(
        IviSimulation::Transcript("Scope__0101"),
        (std::vector<std::string>{
            "IviScope_Abort", "IviScope_ConfigureTriggerModifier 1", "IviScope_ConfigureTrigger 1 0",
            "IviScope_ConfigureInitiateContinuous 0", "IviScope_ConfigureAcquisitionType 0",
            "IviScope_SetAttributeViInt32 1250003 CH2 2", "IviScope_ConfigureEdgeTriggerSource CH2 0.5 1",
            "IviScope_ConfigureTriggerCoupling 4", "IviScope_ConfigureTrigger 9 0"}));
    EXPECT_EQ(IviSimulation::AttributeText("Scope__0101", IVISIM_ATTR_VERTICAL_COUPLING, "CH2"), "2");
    EXPECT_TRUE(IviSimulation::Commands("Scope__0101").empty());
    IviSimulation::ClearTranscript("Scope__0101");
    EXPECT_TRUE(IviSimulation::Transcript("Scope__0101").empty());
}

// A session a live run keeps open for hours notes a call at every shot: the
// transcript keeps the newest calls and commands, never all of them.
TEST_F(IviStandInTest, TheTranscriptKeepsTheNewestCallsOfALongRun)
{
    const ViSession vi = Open("Tek__0202");
    ViSession specific = 0;
    ASSERT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
    const size_t kept = IviSimulation::TranscriptEntries;
    for (size_t shot = 0; shot < kept + 10; ++shot) {
        ASSERT_EQ(IviScope_ConfigureTriggerModifier(vi, 1), IVISIM_SUCCESS);
        const std::string command = "HOR:DEL:TIM " + std::to_string(shot % 7);
        ASSERT_EQ(Ivi_WriteInstrData(specific, command.c_str()), IVISIM_SUCCESS);
    }
    const std::vector<std::string> transcript = IviSimulation::Transcript("Tek__0202");
    ASSERT_EQ(transcript.size(), kept);
    EXPECT_EQ(transcript.front(), "IviScope_ConfigureTriggerModifier 1");
    EXPECT_EQ(transcript.back(), "Ivi_WriteInstrData HOR:DEL:TIM " + std::to_string((kept + 9) % 7));
    const std::vector<std::string> commands = IviSimulation::Commands("Tek__0202");
    ASSERT_EQ(commands.size(), kept);
    EXPECT_EQ(commands.front(), "HOR:DEL:TIM " + std::to_string(10 % 7));
    EXPECT_EQ(commands.back(), "HOR:DEL:TIM " + std::to_string((kept + 9) % 7));
}

TEST_F(IviStandInTest, TheLockNestsAndOnlyItsHolderGivesItBack)
{
    const ViSession vi = Open("Scope__0101");
    EXPECT_EQ(IviScope_UnlockSession(vi, nullptr), IVISIM_ERROR_NOT_LOCKED);
    ASSERT_EQ(IviScope_LockSession(vi, nullptr), IVISIM_SUCCESS);
    ASSERT_EQ(IviScope_LockSession(vi, nullptr), IVISIM_SUCCESS);
    EXPECT_EQ(IviSimulation::LockDepth("Scope__0101"), 2);
    // Calls of the holder run inside its lock.
    ViInt32 count = 0;
    EXPECT_EQ(IviScope_GetAttributeViInt32(vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_UnlockSession(vi, nullptr), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_UnlockSession(vi, nullptr), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_UnlockSession(vi, nullptr), IVISIM_ERROR_NOT_LOCKED);
    EXPECT_EQ(IviSimulation::LockDepth("Scope__0101"), 0);

    // With the caller's flag the lock is taken and given back once.
    ViBoolean hasLock = 0;
    EXPECT_EQ(IviScope_LockSession(vi, &hasLock), IVISIM_SUCCESS);
    EXPECT_EQ(hasLock, 1);
    EXPECT_EQ(IviScope_LockSession(vi, &hasLock), IVISIM_SUCCESS);
    EXPECT_EQ(IviSimulation::LockDepth("Scope__0101"), 1);
    EXPECT_EQ(IviScope_UnlockSession(vi, &hasLock), IVISIM_SUCCESS);
    EXPECT_EQ(hasLock, 0);
    EXPECT_EQ(IviScope_UnlockSession(vi, &hasLock), IVISIM_SUCCESS);
    EXPECT_EQ(IviSimulation::LockDepth("Scope__0101"), 0);
    EXPECT_EQ(IviScope_LockSession(0x7777, nullptr), IVISIM_ERROR_INVALID_SESSION);
}

TEST_F(IviStandInTest, TheLibrariesLoadByNameAndShareTheSessions)
{
    const ViSession vi = Open("Tek__0202");
    void* scope = dlopen(MV_IVISCOPE_PATH, RTLD_NOW | RTLD_LOCAL);
    void* niivi = dlopen(MV_NIIVI_PATH, RTLD_NOW | RTLD_LOCAL);
    void* ivi = dlopen(MV_IVI_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(scope, nullptr) << dlerror();
    ASSERT_NE(niivi, nullptr) << dlerror();
    ASSERT_NE(ivi, nullptr) << dlerror();
    for (const char* entry :
         {"Ivi_WriteInstrData", "Ivi_ReadInstrData", "Ivi_GetChannelIndex", "Ivi_GetNthChannelString",
          "Ivi_CoerceChannelName", "Ivi_GetAttributeType", "Ivi_GetAttributeFlags",
          "Ivi_GetAttributeRepCapName", "Ivi_GetAttrRangeTable"}) {
        EXPECT_NE(dlsym(niivi, entry), nullptr) << entry;
        EXPECT_NE(dlsym(ivi, entry), nullptr) << entry;
    }
    for (const char* entry :
         {"IviScope_InitWithOptions", "IviScope_close", "IviScope_LockSession", "IviScope_UnlockSession",
          "IviScope_GetSpecificDriverCHandle", "IviScope_GetError", "IviScope_GetChannelName",
          "IviScope_FetchWaveform", "IviScope_error_message"}) {
        EXPECT_NE(dlsym(scope, entry), nullptr) << entry;
    }
    using Write = ViStatus (*)(ViSession, ViConstString);
    using Read = ViStatus (*)(ViSession, ViInt32, ViChar*, ViInt32*);
    const auto write = reinterpret_cast<Write>(dlsym(niivi, "Ivi_WriteInstrData"));
    const auto read = reinterpret_cast<Read>(dlsym(ivi, "Ivi_ReadInstrData"));
    ViSession specific = 0;
    ASSERT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
    ASSERT_EQ(write(specific, "LOCK ALL"), IVISIM_SUCCESS);
    ASSERT_EQ(write(specific, "LOCK?"), IVISIM_SUCCESS);
    ViChar buffer[80];
    ViInt32 count = 0;
    ASSERT_EQ(read(specific, 80, buffer, &count), IVISIM_SUCCESS);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "ALL\n");
    EXPECT_TRUE(IviSimulation::FrontPanelLocked("Tek__0202"));
    dlclose(ivi);
    dlclose(niivi);
    dlclose(scope);
}

// A host's threads may still call the stand-in while the process ends and
// its static objects go (the in-process server's machines live on to the
// program's end). An exit handler entered before the stand-in's first use
// runs after everything built later is destroyed: its calls must still find
// the open session and the attributes of its scope. The child process is a
// fresh run of this test alone, so the stand-in is first used inside it.
ViSession g_sessionAtProcessEnd = 0;

void CallAtProcessEnd()
{
    const ViSession vi = g_sessionAtProcessEnd;
    ViInt32 status = -1;
    ViReal64 samples[10] = {};
    ViInt32 points = 0;
    ViReal64 initialX = 0.0;
    ViReal64 increment = 0.0;
    ViReal64 range = 0.0;
    if (IviScope_LockSession(vi, nullptr) != IVISIM_SUCCESS ||
        IviScope_InitiateAcquisition(vi) != IVISIM_SUCCESS ||
        IviScope_AcquisitionStatus(vi, &status) != IVISIM_SUCCESS || status != IVISIM_ACQUISITION_COMPLETE ||
        IviScope_FetchWaveform(vi, "CH1", 10, samples, &points, &initialX, &increment) != IVISIM_SUCCESS ||
        IviScope_SetAttributeViReal64(vi, "CH1", IVISIM_ATTR_VERTICAL_RANGE, 2.0) != IVISIM_SUCCESS ||
        IviScope_GetAttributeViReal64(vi, "CH1", IVISIM_ATTR_VERTICAL_RANGE, &range) != IVISIM_SUCCESS ||
        range != 2.0 || IviScope_UnlockSession(vi, nullptr) != IVISIM_SUCCESS ||
        IviScope_close(vi) != IVISIM_SUCCESS) {
        std::_Exit(3);
    }
}

TEST(IviStandInProcessEndTest, ACallAfterTheStaticObjectsWentStillFindsTheOpenSession)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&CallAtProcessEnd);
            IviSimulation::SetStoreText(Store);
            if (IviScope_InitWithOptions(const_cast<ViRsrc>("Scope__0101"), 1, 0, "",
                                         &g_sessionAtProcessEnd) != IVISIM_SUCCESS) {
                std::_Exit(2);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
