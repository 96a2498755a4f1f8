#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrDevice.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DTmBoardTDC.h"
#include "DTmDesc.h"
#include "DTmFamily.h"
#include "DTmInstrTDC.h"
#include "DTmOperationCntrlTDC.h"
#include "FailingAllocationsScope.h"
#include "HW_Reg32Bit.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TestBitStream.h"
#include "TestIniFile.h"
#include "TestTdcModule.h"
#include "TestTempFolder.h"
#include "TestWaitClock.h"
#include "TurkishLocale.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A time-to-digital instrument of a model on its simulated module (or, with
// recording, on the recording module), created and initialised as the
// manager does without sleeps. The simulated acquisition lasts a
// millisecond on the device layer's clock: the rig's clock moves only in
// the driver's waits, so a test that finds the operation running right
// after its start does not depend on how fast the machine gets there.
class DTmInstrRig
{
public:
    explicit DTmInstrRig(const char* model, bool recording = false)
    {
        DTmFamily::Register();
        if (recording) {
            m_entry.emplace();
        }
        DDrDevice* device = nullptr;
        EXPECT_EQ(
            DDrIOInterface::Get()
                ->new_DDrDeviceSim(DDrModelList::GetModelFromName(model), DDrSimOptions(), m_ini, device)
                .GetSeverity(),
            0);
        device->SetNoSleep(true);
        DDrBoard* made = nullptr;
        DDrInstrId identifier(1, 0);
        EXPECT_EQ(m_boards.Create(*device, identifier, m_ini, m_geoMap, made).GetCode(), 0);
        board = dynamic_cast<DTmBoardTDC*>(made);
        instr.reset(static_cast<DTmInstrTDC*>(DTmInstrTDC::Make(identifier, device)));
        created = instr->Create(DDrBoards{board}, board, DDrBoard::Visibility{}, true);
        DDrInstrOptions options;
        options.m_noSleep = true;
        options.m_calibrateAtOpen = false;
        initialised = instr->Init(options, false);
    }
    DTmInstrRig(const DTmInstrRig&) = delete;
    DTmInstrRig& operator=(const DTmInstrRig&) = delete;
    ~DTmInstrRig()
    {
        instr->Clean();
        instr.reset();
        m_boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }

    const TestWaitClock m_clock;
    std::optional<TestTdcModuleEntry> m_entry;
    TestIniFile m_ini;
    DDrGeoMap m_geoMap{m_ini};
    DDrBoardList m_boards;
    DTmBoardTDC* board = nullptr;
    std::unique_ptr<DTmInstrTDC> instr;
    DDrStatus created;
    DDrStatus initialised;
};

// Runs `call` on an instrument of the model of its own with each allocation
// in turn failing alone (1, 2, 3, ...) until a run meets no failure, and
// after each run that met one calls `check` with that instrument and the
// number. A fresh instrument each time: some allocations (the register
// lists' requests, the logic's first clear) only its first calls make.
// Answers how many runs met a failure.
template <typename Call, typename Check>
long EachAllocationFailingOnItsOwnRig(const char* model, Call call, Check check)
{
    for (long number = 1;; ++number) {
        DTmInstrRig rig(model);
        EXPECT_EQ(rig.initialised.GetSeverity(), 0);
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                call(rig);
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            return number - 1;
        }
        check(rig, number);
    }
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i'.
TEST(DTmInstrTDC, InformationKeysInAnyCaseInATurkishLocale)
{
    DTmInstrRig rig("JR598");
    ASSERT_EQ(rig.initialised.GetCode(), 0);
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    double resolution = 0.0;
    EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("tdcResolution", &resolution).GetCode(), 0);
    EXPECT_EQ(resolution, 5e-12);
    int32_t estimate = -1;
    EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("calTime", &estimate).GetCode(), 0);
    EXPECT_EQ(estimate, rig.instr->GetCalibrationTimeEstimate());
}

// A caller may ask with the key in the buffer that takes the answer: the
// keys the board answers get the answer given to a key in a buffer of its
// own.
TEST(DTmInstrTDC, AKeyInTheAnswersBufferIsAnsweredAsAKeyOfItsOwn)
{
    DTmInstrRig rig("JR598");
    ASSERT_EQ(rig.initialised.GetCode(), 0);
    for (const char* key : {"LogDevNbr1", "LogDevTypeString1", "SineFitFrequencies"}) {
        char alone[256] = {};
        const int32_t aloneCode = rig.instr->MvDrv_getInstrumentInfo(key, alone).GetCode();
        ASSERT_EQ(aloneCode, 0) << key;
        char same[256] = {};
        std::strcpy(same, key);
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo(same, same).GetCode(), aloneCode) << key;
        // The first word holds a count or the start of a text.
        EXPECT_EQ(std::memcmp(alone, same, sizeof(int32_t)), 0) << key;
        if (std::strncmp(key, "LogDevNbr", 9) != 0) {
            EXPECT_STREQ(alone, same) << key;
        }
    }
}

TEST(DTmInstrTDC, IsCreatedAndInitialisedOnEachModel)
{
    struct Model
    {
        const char* name;
        int32_t stops;
        double resolution;
    };
    for (const Model& model :
         {Model{"JR596", 12, 5e-11}, Model{"JR576", 6, 5e-11}, Model{"JR598", 12, 5e-12}}) {
        SCOPED_TRACE(model.name);
        DTmInstrRig rig(model.name);
        EXPECT_EQ(rig.created.GetCode(), 0);
        EXPECT_EQ(rig.initialised.GetCode(), 0);
        EXPECT_FALSE(rig.instr->IsSuspended());
        EXPECT_EQ(rig.instr->MvDrv_getNumberOfChannels(), model.stops);
        EXPECT_EQ(rig.instr->GetMasterP(), rig.board);
        double resolution = 0.0;
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("tdcResolution", &resolution).GetCode(), 0);
        EXPECT_EQ(resolution, model.resolution);
        int32_t estimate = 0;
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("CALTIMEANYTHING", &estimate).GetCode(), 0);
        EXPECT_EQ(estimate, rig.instr->GetCalibrationTimeEstimate());
        // One byte written over a 32-bit 0.
        int32_t upToDate = -1;
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("IsDtmEepromUpToDate", &upToDate).GetCode(), 0);
        EXPECT_EQ(upToDate, 1);
        int32_t version = -1;
        EXPECT_EQ(rig.instr->MvDrv_getVersion(3, &version).GetCode(), 0);
        EXPECT_EQ(version, 2);
        EXPECT_EQ(rig.instr->MvDrv_getVersion(6, &version).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(version, 2);
        // Setups of inputs 0 to N, -1 the common input, -2 the veto.
        EXPECT_EQ(rig.instr->GetSetupOfChannel(-1), rig.instr->GetSetupOfChannel(0));
        EXPECT_NE(rig.instr->GetSetupOfChannel(-2), nullptr);
        EXPECT_NE(rig.instr->GetSetupOfChannel(model.stops), nullptr);
        EXPECT_EQ(rig.instr->GetSetupOfChannel(model.stops + 1), nullptr);
        EXPECT_EQ(rig.instr->GetSetupOfChannel(-3), nullptr);
        // The factory corrections are in the current parameters.
        for (int32_t index = 0; index < DTmParametersTDC::NbrTimings; ++index) {
            EXPECT_EQ(rig.instr->GetCurrentParameters().corrections[index],
                      rig.board->GetDTmDesc()->GetCorrection(index));
        }
    }
}

// The temperature key answers the module's sensor, and a read of it that
// the module never answered is the key's error rather than 0 degrees.
TEST(DTmInstrTDC, ATemperatureThatCannotBeReadAnswersTheReadsError)
{
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    module->Script(0x21D0, {0x1FF0, 0x0190});
    struct Row
    {
        int32_t failure;
        int32_t status;
        int32_t celsius;
    };
    const Row rows[] = {
        {0, 0, -1},
        {MORVANE_ERROR_IO_DEVICE_OFF, MORVANE_ERROR_IO_DEVICE_OFF, 0},
        {0, 0, 25},
        {MORVANE_ERROR_INVALID_HANDLE, MORVANE_ERROR_INVALID_HANDLE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        module->registerFailure = row.failure;
        int32_t celsius = 77;
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("Temperature", &celsius).GetCode(), row.status);
        EXPECT_EQ(celsius, row.celsius);
    }
}

// The interrupt status is one request to the module: a request it never
// answered is the key's error, not a status word of 0.
TEST(DTmInstrTDC, AnInterruptStatusThatCannotBeReadAnswersTheRequestsError)
{
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    for (const int32_t failure : {0, MORVANE_ERROR_IO_DEVICE_OFF, 0, MORVANE_ERROR_INTERRUPTED}) {
        SCOPED_TRACE(failure);
        module->interruptFailure = failure;
        uint32_t word = 77;
        EXPECT_EQ(rig.instr->MvDrv_getInstrumentInfo("InterruptStatus", &word).GetCode(), failure);
        EXPECT_EQ(module->interruptFailure, 0);
    }
}

// The two flag conversions through the coupling agree on random input sets:
// timing flags made from input flags give the same input flags back.
TEST(DTmInstrTDC, TimingAndInputFlagsAgree)
{
    std::mt19937 random(102);
    for (const char* model : {"JR596", "JR576"}) {
        SCOPED_TRACE(model);
        DTmInstrRig rig(model);
        const int32_t inputs = rig.instr->MvDrv_getNumberOfChannels();
        const uint32_t allInputs = (2u << inputs) - 1;
        EXPECT_EQ(rig.instr->MakeInputFlags(), allInputs);
        for (int trial = 0; trial < 50; ++trial) {
            const uint32_t inputFlags = random() & allInputs;
            const uint32_t timingFlags = rig.instr->MakeTimingFlags(inputFlags);
            EXPECT_EQ(rig.instr->MakeInputFlags(timingFlags), inputFlags) << inputFlags;
        }
    }
}

TEST(DTmInstrTDC, ConfigModeByModel)
{
    {
        DTmInstrRig rig("JR576");
        EXPECT_EQ(rig.instr->ConfigMode(1, 0, 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(rig.instr->ConfigMode(2, 0, 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(rig.instr->ConfigMode(2, 1, 0).GetCode(), 0);
        int32_t mode = -1;
        int32_t modifier = -1;
        int32_t flags = -1;
        EXPECT_EQ(rig.instr->GetMode(&mode, &modifier, &flags).GetCode(), 0);
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(modifier, 1);
        EXPECT_EQ(rig.instr->ConfigMemorySwitch(3, 1, 1).GetCode(), VI_ERROR_PARAMETER2);
        EXPECT_EQ(rig.instr->OperationStart(0, 1, 0, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateIdle);
    }
    {
        DTmInstrRig rig("JR598");
        EXPECT_EQ(rig.instr->ConfigMode(1, 1, 0).GetCode(), 0);
        int32_t mode = -1;
        int32_t modifier = -1;
        int32_t flags = -1;
        EXPECT_EQ(rig.instr->GetMode(&mode, &modifier, &flags).GetCode(), 0);
        EXPECT_EQ(modifier, 1);
        EXPECT_EQ(rig.instr->ConfigMemorySwitch(1, 1, 1).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(rig.instr->ConfigMode(1, 0, 0).GetCode(), 0);
        EXPECT_EQ(rig.instr->GetMode(&mode, &modifier, &flags).GetCode(), 0);
        EXPECT_EQ(modifier, 0);
    }
}

// The operation cycle on a JR596: a second start, the lock, a read while
// running and after the end of the wait, a stop.
TEST(DTmInstrTDC, StartsReadsAndStops)
{
    DTmInstrRig rig("JR596");
    EXPECT_EQ(rig.instr->OperationStart(0, 1, 0, 0, false).GetCode(), 0);
    EXPECT_TRUE(rig.instr->AcqIsLocked());
    EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), MORVANE_ERROR_INSTRUMENT_RUNNING);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
    EXPECT_EQ(rig.instr->MvDrv_calibrate(0, 0, 0).GetCode(), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
    EXPECT_EQ(rig.instr->Reset().GetCode(), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);

    std::vector<uint32_t> words(64);
    MvT3ReadParameters request{words.data(), 256, 0, 2, 30, 0, 0, 0};
    MvT3DataDescriptor descriptor{};
    EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), MORVANE_ERROR_INSTRUMENT_RUNNING);
    bool running = false;
    EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
    EXPECT_TRUE(running);
    // The simulated module makes its data in the wait.
    EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
    EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
    EXPECT_FALSE(running);
    EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
    EXPECT_EQ(descriptor.valueType, 0x8001);
    EXPECT_EQ(descriptor.nbrValues, 13);
    EXPECT_EQ(rig.instr->AcqUnlock().GetCode(), 0);
    EXPECT_FALSE(rig.instr->AcqIsLocked());
    EXPECT_EQ(rig.instr->OperationStop().GetCode(), 0);
    EXPECT_EQ(rig.instr->WaitForOperationEnd(1).GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(rig.instr->MvDrv_calibrate(10, 0, 0).GetCode(), VI_ERROR_PARAMETER2);
    EXPECT_EQ(rig.instr->MvDrv_calibrate(0, 1, 0).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_EQ(rig.instr->MvDrv_calibrate(0, 0, 4).GetCode(), VI_ERROR_PARAMETER4);
}

// The lock of a single-shot start holds on the simulated module over the
// status reads that follow it (the start that waits for the armed state
// makes them itself) until the unlock: the driver takes its lock flag from
// the module's status word, in which the simulation never showed the lock,
// so the first read released it and a start or a reset went through.
TEST(DTmInstrTDC, ALockedStartStaysLockedOverItsStatusReadsUntilTheUnlock)
{
    for (const char* model : {"JR596", "JR598"}) {
        for (const int32_t mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << model << ", start mode " << mode);
            DTmInstrRig rig(model);
            const auto locked = [&rig] {
                int32_t state = -1;
                uint16_t flag = 7;
                EXPECT_EQ(rig.instr->GetAcqState(&state, &flag).GetCode(), 0);
                return flag;
            };
            ASSERT_EQ(rig.instr->OperationStart(mode, 1, 0, 0, false).GetCode(), 0);
            EXPECT_EQ(locked(), 1);
            EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
            bool running = true;
            EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
            EXPECT_FALSE(running);
            EXPECT_EQ(locked(), 1);
            EXPECT_TRUE(rig.instr->AcqIsLocked());
            EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(),
                      MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
            EXPECT_EQ(rig.instr->Reset().GetCode(), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
            EXPECT_EQ(rig.instr->MvDrv_calibrate(0, 0, 0).GetCode(), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
            ASSERT_EQ(rig.instr->AcqUnlock().GetCode(), 0);
            EXPECT_EQ(locked(), 0);
            EXPECT_FALSE(rig.instr->AcqIsLocked());
            EXPECT_EQ(rig.instr->OperationStart(mode, 0, 0, 0, false).GetCode(), 0);
            EXPECT_EQ(locked(), 0);
            EXPECT_EQ(rig.instr->OperationStop().GetCode(), 0);
        }
    }
}

// A locked start that runs out of memory, whichever of its allocations
// fails, gives the lock back as a start that fails does: the lock it left
// held refused every later start as locked, until the caller unlocked what
// it never saw locked. A first start makes its register lists' requests, the
// only allocations of a start.
TEST(DTmInstrTDC, ALockedStartThatRunsOutOfMemoryGivesTheLockBack)
{
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "start mode " << mode);
        const long failures = EachAllocationFailingOnItsOwnRig(
            "JR596", [mode](DTmInstrRig& rig) { rig.instr->OperationStart(mode, 1, 0, 0, false); },
            [mode](DTmInstrRig& rig, long number) {
                EXPECT_FALSE(rig.instr->AcqIsLocked()) << "allocation " << number;
                EXPECT_EQ(rig.instr->OperationStart(mode, 0, 0, 0, false).GetCode(), 0)
                    << "allocation " << number;
            });
        EXPECT_GT(failures, 3);
    }
}

// A read the instrument refuses before it moves anything describes no
// values either: the caller's descriptor, last filled by a read that
// succeeded, kept that read's count, which a caller took for the records of
// this one.
TEST(DTmInstrTDC, ARefusedReadCountsNoValues)
{
    DTmInstrRig rig("JR596");
    std::vector<uint32_t> words(64);
    MvT3DataDescriptor descriptor{};
    const auto read = [&](void* array, int32_t readMode) {
        MvT3ReadParameters request{array, 256, 0, 2, readMode, 0, 0, 0};
        descriptor.nbrValues = 13;
        return rig.instr->ReadData(0, &request, &descriptor).GetCode();
    };
    EXPECT_EQ(read(words.data(), 30), MORVANE_ERROR_NO_DATA) << "no acquisition mode yet";
    EXPECT_EQ(descriptor.nbrValues, 0);
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), 0);
    EXPECT_EQ(read(words.data(), 30), MORVANE_ERROR_INSTRUMENT_RUNNING);
    EXPECT_EQ(descriptor.nbrValues, 0);
    ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    struct Case
    {
        const char* name;
        bool array;
        int32_t readMode;
        int32_t code;
    };
    for (const Case& refused : {Case{"no array", false, 30, MORVANE_ERROR_DATA_ARRAY},
                                Case{"read mode 32", true, 32, MORVANE_ERROR_READMODE},
                                Case{"time of flight in standard mode", true, 1, MORVANE_ERROR_READMODE},
                                Case{"calibration in standard mode", true, 31, MORVANE_ERROR_READMODE}}) {
        SCOPED_TRACE(refused.name);
        EXPECT_EQ(read(words.data(), 30), 0);
        EXPECT_EQ(descriptor.nbrValues, 13);
        EXPECT_EQ(read(refused.array ? words.data() : nullptr, refused.readMode), refused.code);
        EXPECT_EQ(descriptor.nbrValues, 0);
    }
}

// A read that runs out of memory, whichever of its allocations fails (the
// room for the records, a request), closes the module's memory as a read
// that ends does: the control word's read bit is clear again, where the
// module stayed in its read mode until the next start, and the next read
// brings the records.
TEST(DTmInstrTDC, AReadThatRunsOutOfMemoryClosesTheModulesMemory)
{
    constexpr uint32_t ControlReadMemory = 1u << 1;
    DTmInstrRig rig("JR596");
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    const HW_Reg32Bit& control = rig.board->GetOperationCntrl()->GetControlRegister();
    std::vector<uint32_t> words(64);
    MvT3ReadParameters request{words.data(), 256, 0, 2, 30, 0, 0, 0};
    MvT3DataDescriptor descriptor{};
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.instr->ReadData(0, &request, &descriptor); },
        [&](long number) {
            EXPECT_EQ(control.GetLoadedVal() & ControlReadMemory, 0u) << "allocation " << number;
            EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0) << "allocation " << number;
            EXPECT_EQ(descriptor.nbrValues, 13) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

// A read that runs out of memory, whichever of its allocations fails (the
// room for the records, a request, the conversion of the times), describes
// no values, as a read that fails does: the caller's descriptor, last filled
// by a read that succeeded, counted the room's bytes as values.
TEST(DTmInstrTDC, AReadThatRunsOutOfMemoryDescribesNoValues)
{
    struct Case
    {
        const char* what;
        int32_t dataType;
        int32_t readMode;
    };
    for (const Case& c : {Case{"raw records", 2, 30}, Case{"standard times", 3, 0}}) {
        SCOPED_TRACE(c.what);
        DTmInstrRig rig("JR596");
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
        std::vector<uint32_t> words(1024);
        MvT3ReadParameters request{words.data(), 4096, 0, c.dataType, c.readMode, 0, 0, 0};
        MvT3DataDescriptor descriptor{};
        ASSERT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
        const int32_t values = descriptor.nbrValues;
        ASSERT_GT(values, 0);
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { rig.instr->ReadData(0, &request, &descriptor); },
            [&](long number) {
                EXPECT_EQ(descriptor.nbrValues, 0) << "allocation " << number;
                EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0)
                    << "allocation " << number;
                EXPECT_EQ(descriptor.nbrValues, values) << "allocation " << number;
            });
        EXPECT_GT(failures, 0);
    }
}

// A converted read asks for a time type the model's records do not convert
// to: the read is refused and describes no values, though the raw records
// were already moved into the caller's array.
TEST(DTmInstrTDC, AReadInATimeTypeWithoutConversionIsRefused)
{
    constexpr int32_t StandardTimes = 0;
    struct Case
    {
        const char* model;
        int32_t dataType;
    };
    for (const Case& c :
         {Case{"JR596", 0}, Case{"JR596", 1}, Case{"JR596", 4}, Case{"JR598", 2}, Case{"JR598", 4}}) {
        SCOPED_TRACE(std::string(c.model) + " data type " + std::to_string(c.dataType));
        DTmInstrRig rig(c.model);
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
        std::vector<uint32_t> words(1024);
        MvT3ReadParameters request{words.data(), 4096, 0, c.dataType, StandardTimes, 0, 0, 0};
        MvT3DataDescriptor descriptor{};
        EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(descriptor.nbrValues, 0);
    }
}

// A read without conversion leaves the raw records in the caller's array
// as the module's memory keeps them, little-endian whatever the host: the
// coarse time in bytes 0-3 (the simulated stops lie near 500 ns, 100
// periods, behind a common start of 0 to 5 ns) and, in a ramp, the channel
// number in the top four bits of byte 7, record r of an event holding
// channel r.
TEST(DTmInstrTDC, RawRecordsReachTheCallerLittleEndian)
{
    constexpr int32_t StandardWithoutConversion = 30;
    struct Case
    {
        const char* model;
        int32_t valueType;
        uint32_t recordBytes;
    };
    for (const Case& c : {Case{"JR596", 0x8001, 8}, Case{"JR598", 0x8002, 32}}) {
        SCOPED_TRACE(c.model);
        DTmInstrRig rig(c.model);
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
        std::vector<uint32_t> words(4 * 13 * c.recordBytes / 4);
        MvT3ReadParameters request{
            words.data(), static_cast<ViUInt32>(4 * words.size()), 0, 2, StandardWithoutConversion, 0, 0, 0};
        MvT3DataDescriptor descriptor{};
        ASSERT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
        ASSERT_EQ(descriptor.valueType, c.valueType);
        ASSERT_GT(descriptor.nbrValues, 0);
        EXPECT_EQ(descriptor.nbrValues % 13, 0);
        const auto* bytes = static_cast<const uint8_t*>(descriptor.dataPtr);
        for (int32_t k = 0; k < descriptor.nbrValues; ++k) {
            const uint8_t* record = bytes + static_cast<size_t>(k) * c.recordBytes;
            const uint32_t coarse =
                record[0] | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
            const int32_t channel = k % 13;
            if (channel == 0) {
                EXPECT_LE(coarse, 1u) << k;
            } else {
                EXPECT_GE(coarse, 99u) << k;
                EXPECT_LE(coarse, 101u) << k;
            }
            if (c.recordBytes == 8) {
                EXPECT_EQ(record[7] >> 4, channel) << k;
            }
        }
    }
}

// A read into a room far larger than the module's data costs the memory of
// the data, not of the room: with no single allocation of a megabyte to
// spare it still reads the records, those an exact room gets.
TEST(DTmInstrTDC, ARoomFarLargerThanTheDataReadsWithoutTheRoomsMemory)
{
    constexpr uint32_t Room = 8u << 20;
    constexpr size_t Ceiling = 1u << 20;
    struct Case
    {
        const char* model;
        int32_t mode;
        int32_t readMode;
        int32_t recordBytes;
    };
    for (const Case& c : {Case{"JR598", 1, 30, 32}, Case{"JR576", 2, 1, 4}}) {
        SCOPED_TRACE(c.model);
        DTmInstrRig rig(c.model);
        ASSERT_EQ(rig.instr->ConfigMode(c.mode, 1, 0).GetSeverity(), 0);
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        ASSERT_LE(rig.instr->WaitForOperationEnd(1000).GetSeverity(), 1);
        std::vector<uint8_t> large(Room);
        MvT3ReadParameters request{large.data(), Room, 0, 2, c.readMode, 0, 0, 0};
        MvT3DataDescriptor descriptor{};
        {
            const failing_allocations::AllocationCeiling ceiling(Ceiling);
            ASSERT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
        }
        const auto bytes = static_cast<size_t>(descriptor.nbrValues) * static_cast<size_t>(c.recordBytes);
        ASSERT_GT(bytes, 0u);
        ASSERT_LT(bytes, Ceiling);
        std::vector<uint8_t> exact(bytes);
        request.dataArray = exact.data();
        request.dataSizeInBytes = static_cast<ViUInt32>(bytes);
        MvT3DataDescriptor again{};
        ASSERT_EQ(rig.instr->ReadData(0, &request, &again).GetCode(), 0);
        EXPECT_EQ(again.nbrValues, descriptor.nbrValues);
        EXPECT_EQ(again.readFlags, descriptor.readFlags);
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), large.begin()));
    }
}

// A wait that times out on an armed module leaves the operation running;
// the stop ends it.
TEST(DTmInstrTDC, AWaitThatTimesOutLeavesTheOperationRunning)
{
    constexpr uint32_t WaitTimedOut = 1u << 15;
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    module->waitWord = WaitTimedOut;
    EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_EQ(module->lastTimeout, 5u);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
    EXPECT_EQ(rig.instr->OperationStop().GetCode(), 0);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
}

// A wait whose request the kernel module fails (a signal, a device put off
// or gone) tells nothing of the acquisition, which the module still has
// armed: the operation runs on, so that a poll asks the converter instead
// of reporting an end that has not come, and the next wait waits for it
// instead of answering "stopped".
TEST(DTmInstrTDC, AWaitWhoseRequestFailsLeavesTheOperationRunning)
{
    constexpr uint32_t WaitTimedOut = 1u << 15;
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    for (const ViStatus failure :
         {MORVANE_ERROR_INTERRUPTED, MORVANE_ERROR_IO_DEVICE_OFF, MORVANE_ERROR_INVALID_HANDLE}) {
        SCOPED_TRACE(failure);
        ASSERT_LT(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 2);
        ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
        module->waitFailure = failure;
        EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), failure);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
        EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
        // The converter reports its acquisition in progress.
        module->Script(0x2118, {1});
        bool running = false;
        EXPECT_LT(rig.instr->OperationRunning(&running).GetSeverity(), 2);
        EXPECT_TRUE(running);

        // The request answered again, the wait is the acquisition's.
        module->waitWord = WaitTimedOut;
        EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
        module->waitWord = 0;
        EXPECT_LT(rig.instr->WaitForOperationEnd(5).GetSeverity(), 2);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
        EXPECT_LT(rig.instr->OperationStop().GetSeverity(), 2);
    }
}

// An end-of-acquisition word read as all ones is a module that no longer
// answers: the wait answers the read error and ends the operation, so that a
// poll reports it ended instead of asking that module again, and a later
// wait answers "stopped" without waiting on it.
TEST(DTmInstrTDC, AWaitWhoseWordReadsAllOnesEndsTheOperation)
{
    constexpr uint32_t WordReadFailed = 0xFFFFFFFFu;
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_LT(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 2);
    ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    module->waitWord = WordReadFailed;
    EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
    // Asked, the converter would report its acquisition in progress.
    module->Script(0x2118, {1});
    bool running = true;
    EXPECT_LT(rig.instr->OperationRunning(&running).GetSeverity(), 2);
    EXPECT_FALSE(running);
    module->lastTimeout = 0;
    EXPECT_EQ(rig.instr->WaitForOperationEnd(7).GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(module->lastTimeout, 0u);
    EXPECT_LT(rig.instr->OperationStop().GetSeverity(), 2);
}

// A status word read as all ones is a module that no longer answers, not
// one acquiring on past its hardware time-out: the poll answers the read
// error, which tells the caller the instrument is lost, instead of a
// warning with the acquisition still running, which kept a polled shot
// waiting on that module for ever. The module answering again, the poll
// sees the acquisition as it is.
TEST(DTmInstrTDC, APollWhoseStatusWordReadsAllOnesAnswersTheReadError)
{
    constexpr uint32_t StatusReadFailed = 0xFFFFFFFFu;
    constexpr uint32_t StatusRunning = 1u;
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_LT(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 2);
    ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    module->Script(0x2118, {StatusReadFailed, StatusReadFailed, StatusRunning, 0});
    for (int32_t poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        bool running = false;
        EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
    }
    bool running = false;
    EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
    EXPECT_TRUE(running);
    EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
    EXPECT_FALSE(running);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
}

// A wait that saw the end of the acquisition keeps it when the status read
// that follows fails (the module put off just then): the operation ends with
// the failure and its data may be read, instead of running on over a board
// that has ended.
TEST(DTmInstrTDC, AWaitThatSawTheEndEndsTheOperationWhenTheStatusReadFails)
{
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_LT(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 2);
    ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    module->waitWord = 0;
    module->duringWait = [module] { module->registerFailure = MORVANE_ERROR_IO_DEVICE_OFF; };
    EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    module->duringWait = nullptr;
    EXPECT_NE(rig.board->GetState(), DTmBoardTDC::StateArmed);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
    std::vector<uint32_t> words(64);
    MvT3ReadParameters request{words.data(), 256, 0, 2, 30, 0, 0, 0};
    MvT3DataDescriptor descriptor{};
    EXPECT_NE(rig.instr->ReadData(0, &request, &descriptor).GetCode(), MORVANE_ERROR_INSTRUMENT_RUNNING);
}

// A wait that saw the end of the acquisition, followed by a status word read
// as all ones, meets a module that no longer answers: the wait answers the
// read error and ends the operation, instead of the warning that the
// hardware time-out cut the acquisition short, which asked the user to
// continue a shot on a module that is gone.
TEST(DTmInstrTDC, AWaitWhoseStatusWordReadsAllOnesAnswersTheReadError)
{
    constexpr uint32_t StatusReadFailed = 0xFFFFFFFFu;
    DTmInstrRig rig("JR596", true);
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_LT(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 2);
    ASSERT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    module->waitWord = 0;
    module->Script(0x2118, {StatusReadFailed});
    EXPECT_EQ(rig.instr->WaitForOperationEnd(5).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_NE(rig.board->GetState(), DTmBoardTDC::StateArmed);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
}

// The settings are loaded into the module only when they changed since the
// last start.
TEST(DTmInstrTDC, ASecondStartWithoutChangesLoadsNothing)
{
    DTmInstrRig rig("JR596", true);
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    ASSERT_EQ(rig.instr->OperationStop().GetCode(), 0);
    module->Take();
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    ASSERT_EQ(rig.instr->OperationStop().GetCode(), 0);
    const std::vector<std::string> unchanged = module->Take();
    rig.instr->SetModifiedFlag();
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    const std::vector<std::string> changed = module->Take();
    EXPECT_LT(unchanged.size(), changed.size());
}

// An instrument on the recording module with a firmware file to load into
// every device of its first block.
struct FirmwareLoadRig
{
    DTmInstrRig rig{"JR596", true};
    TestTdcModule* const module = TestTdcModule::Last();
    TestTempFolder folder;
    std::string file = folder.Write("user.bit", TestBitStream());
    char device[13] = "Block1DevAll";
};

// A firmware load that runs out of memory, whichever of its allocations
// fails, may have cleared the FPGAs or loaded them in part: the next start
// loads the settings as after a load that ends.
TEST(DTmInstrTDC, AFirmwareLoadThatRunsOutOfMemoryHasTheNextStartLoadTheSettings)
{
    FirmwareLoadRig load;
    DTmInstrRig& rig = load.rig;
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    const auto startAndStop = [&] {
        EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        EXPECT_EQ(rig.instr->OperationStop().GetCode(), 0);
        return load.module->Take();
    };
    startAndStop();
    const std::vector<std::string> unchanged = startAndStop();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.instr->MvDrv_configLogicDevice(load.device, load.file.data(), 0); },
        [&](long number) {
            EXPECT_GT(startAndStop().size(), unchanged.size()) << "allocation " << number;
            EXPECT_EQ(startAndStop(), unchanged) << "allocation " << number;
        });
    EXPECT_GT(failures, 3);
}

// A firmware load that runs out of memory, whichever of its allocations
// fails, may have changed the logic whose versions the module gives, and
// may not read them again: unless it never reached the module, the versions
// are then those read after it, or none until the next read, never those of
// the logic loaded before.
TEST(DTmInstrTDC, AFirmwareLoadThatRunsOutOfMemoryAnswersNoVersionOfTheLogicBefore)
{
    FirmwareLoadRig load;
    DTmInstrRig& rig = load.rig;
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    constexpr uint32_t Before = 0x11;
    constexpr uint32_t After = 0x22;
    // Loads the logic that answers version `Before`, then has the module
    // answer `After` for the load under test.
    const auto loadTheLogicBefore = [&] {
        load.module->Script(0x2180, {Before});
        load.module->Script(0x030C, {Before << 16});
        ASSERT_EQ(rig.instr->MvDrv_configLogicDevice(load.device, load.file.data(), 0).GetCode(), 0);
        int32_t version = 0;
        ASSERT_EQ(rig.instr->MvDrv_getVersion(5, &version).GetCode(), 0);
        ASSERT_EQ(version, static_cast<int32_t>(Before));
        load.module->Script(0x2180, {After});
        load.module->Script(0x030C, {After << 16});
        load.module->Take();
    };
    loadTheLogicBefore();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.instr->MvDrv_configLogicDevice(load.device, load.file.data(), 0); },
        [&](long number) {
            const bool untouched = load.module->Take().empty();
            for (const int32_t item : {4, 5}) {
                constexpr int32_t Held = -1;
                int32_t version = Held;
                const int32_t code = rig.instr->MvDrv_getVersion(item, &version).GetCode();
                const bool before = untouched && code == 0 && version == static_cast<int32_t>(Before);
                EXPECT_TRUE(before || version == (code == 0 ? static_cast<int32_t>(After) : Held))
                    << "allocation " << number << ", item " << item << ", status " << std::hex << code
                    << ", version " << version;
            }
            loadTheLogicBefore();
        });
    EXPECT_GT(failures, 3);
}

// A firmware clear that runs out of memory, whichever of its allocations
// fails, may have cleared logic devices already: the board counts its logic
// as cleared, as after a clear that ends, and a start asks for a load where
// it would acquire on logic that is gone.
TEST(DTmInstrTDC, AFirmwareClearThatRunsOutOfMemoryCountsTheLogicAsCleared)
{
    char device[] = "Block1DevAll";
    int32_t refused = 0;
    {
        DTmInstrRig cleared("JR596");
        ASSERT_EQ(cleared.instr->MvDrv_configLogicDevice(device, nullptr, 1).GetCode(), 0);
        refused = cleared.instr->OperationStart(0, 0, 0, 0, false).GetCode();
    }
    ASSERT_NE(refused, 0);
    const long failures = EachAllocationFailingOnItsOwnRig(
        "JR596", [&](DTmInstrRig& rig) { rig.instr->MvDrv_configLogicDevice(device, nullptr, 1); },
        [&](DTmInstrRig& rig, long number) {
            EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateOff) << "allocation " << number;
            EXPECT_FALSE(rig.board->FpgaWasLoaded()) << "allocation " << number;
            EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), refused)
                << "allocation " << number;
        });
    EXPECT_GT(failures, 3);
}

// Corrections written into the module's EEPROM become the corrections
// attributes, and the next start loads them into the parameter block that
// the conversions and the channel registers take them from.
TEST(DTmInstrTDC, CorrectionsWrittenToTheEepromReachTheNextStart)
{
    DTmInstrRig rig("JR596");
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    EXPECT_EQ(rig.instr->GetCurrentParameters().corrections[5], 0);

    char eeprom[] = "eeprom1dev1";
    char text[] = "1 2 3 4 5 6 7 8 9 10 11 12 13";
    DDrIOInterface::Get()->ToggleSafetyLock();
    const DDrStatus written = rig.instr->MvDrv_configLogicDevice(eeprom, text, 3);
    DDrIOInterface::Get()->ToggleSafetyLock();
    ASSERT_EQ(written.GetCode(), 0);
    int32_t attribute = -1;
    ASSERT_EQ(rig.instr->GetAttrList().GetAttrLong(0, "Correct5", &attribute).GetCode(), 0);
    EXPECT_EQ(attribute, 6);

    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    for (int32_t timing = 0; timing < DTmParametersTDC::NbrTimings; ++timing) {
        EXPECT_EQ(rig.instr->GetCurrentParameters().corrections[timing], timing + 1) << timing;
    }
}

// The EEPROM device takes its name in every spelling that names it, with
// the number written as the parser reads it: each of them writes the
// module's corrections, and each must bring the corrections attributes, and
// so the next start, to the values now in the EEPROM.
TEST(DTmInstrTDC, CorrectionsWrittenUnderAnySpellingOfTheEepromReachTheNextStart)
{
    for (const char* spelling : {"EEPROM1DEV01", "eeprom1dev+1", "Eeprom1Dev 1", "EEPROM1DEV1 "}) {
        SCOPED_TRACE(spelling);
        DTmInstrRig rig("JR596");
        ASSERT_EQ(rig.initialised.GetSeverity(), 0);
        std::string eeprom = spelling;
        char text[] = "13 12 11 10 9 8 7 6 5 4 3 2 1";
        DDrIOInterface::Get()->ToggleSafetyLock();
        const DDrStatus written = rig.instr->MvDrv_configLogicDevice(eeprom.data(), text, 3);
        DDrIOInterface::Get()->ToggleSafetyLock();
        ASSERT_EQ(written.GetCode(), 0);
        int32_t attribute = -1;
        ASSERT_EQ(rig.instr->GetAttrList().GetAttrLong(0, "Correct5", &attribute).GetCode(), 0);
        EXPECT_EQ(attribute, 8);

        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        for (int32_t timing = 0; timing < DTmParametersTDC::NbrTimings; ++timing) {
            EXPECT_EQ(rig.instr->GetCurrentParameters().corrections[timing], 13 - timing) << timing;
        }
    }
}

// A value written by name while the updates are suspended (as a
// configuration writes) waits as the request; a configuration call that then
// asks for the value still in force replaces it. The call took the value in
// force for the one asked and changed nothing: the update that followed put
// the value written by name in force, after the call had answered success.
TEST(DTmInstrTDC, AConfigurationOfTheValueInForceReplacesOneWaitingWrittenByName)
{
    using Configure = DDrStatus (*)(DTmInstrTDC&);
    using Held = int64_t (*)(DTmInstrTDC&);
    struct Case
    {
        const char* model;
        const char* name;
        bool real;
        double waiting;
        Configure configure;
        Held held;
        int64_t expected;
    };
    static constexpr auto mode = [](DTmInstrTDC& instr, int32_t modifier) {
        int32_t present = 0;
        int32_t unused = 0;
        instr.GetMode(&present, &unused, &unused);
        return instr.ConfigMode(present, modifier, 0);
    };
    static constexpr auto modeRead = [](DTmInstrTDC& instr, int32_t which) {
        int32_t values[3] = {-1, -1, -1};
        instr.GetMode(&values[0], &values[1], &values[2]);
        return values[which];
    };
    static constexpr auto memoryRead = [](DTmInstrTDC& instr, int32_t which) {
        int32_t values[3] = {-1, -1, -1};
        instr.GetMemorySwitch(&values[0], &values[1], &values[2]);
        return values[which];
    };
    const Case cases[] = {
        {"JR596", "tcTimeout", true, 2.0,
         [](DTmInstrTDC& instr) { return instr.ConfigAcqConditions(0.0, 0, 0); },
         [](DTmInstrTDC& instr) {
             double timeout = -1.0;
             instr.GetAcqConditions(&timeout, nullptr, nullptr);
             return static_cast<int64_t>(timeout * 1e3);
         },
         0},
        {"JR596", "tcTimeoutMode", false, 1,
         [](DTmInstrTDC& instr) { return instr.ConfigAcqConditions(0.0, 0, 0); },
         [](DTmInstrTDC& instr) {
             int32_t flags = -1;
             instr.GetAcqConditions(nullptr, &flags, nullptr);
             return int64_t{flags};
         },
         0},
        {"JR596", "ckReference", false, 0, [](DTmInstrTDC& instr) { return mode(instr, 0); },
         [](DTmInstrTDC& instr) { return int64_t{modeRead(instr, 2) & 1}; }, 0},
        {"JR598", "tcTestTrigger", false, 1, [](DTmInstrTDC& instr) { return mode(instr, 0); },
         [](DTmInstrTDC& instr) { return int64_t{modeRead(instr, 2) >> 1 & 1}; }, 0},
        {"JR596", "tcStartCount", false, 512, [](DTmInstrTDC& instr) { return mode(instr, 0); },
         [](DTmInstrTDC& instr) { return int64_t{modeRead(instr, 1)}; }, 0},
        {"JR576", "tcSwitchEnable", false, 0,
         [](DTmInstrTDC& instr) { return instr.ConfigMemorySwitch(2, 10000, 0x7FFFFC); },
         [](DTmInstrTDC& instr) { return int64_t{memoryRead(instr, 0)}; }, 2},
        {"JR576", "tcCountEventSwitch", false, 500,
         [](DTmInstrTDC& instr) { return instr.ConfigMemorySwitch(2, 10000, 0x7FFFFC); },
         [](DTmInstrTDC& instr) { return int64_t{memoryRead(instr, 1)}; }, 10000},
        {"JR576", "tcSizeMemorySwitch", false, 1000,
         [](DTmInstrTDC& instr) { return instr.ConfigMemorySwitch(4, 10000, 0x7FFFFC); },
         [](DTmInstrTDC& instr) { return int64_t{memoryRead(instr, 2)}; }, 0x7FFFFC},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.model << " " << row.name);
        DTmInstrRig rig(row.model);
        ASSERT_EQ(rig.initialised.GetSeverity(), 0);
        UTlAttrList& list = rig.instr->GetAttrList();
        ASSERT_EQ(list.SetAttrOption("disableUpdate", 1, nullptr).GetCode(), 0);
        const DDrStatus written =
            row.real ? list.SetAttrDouble(0, row.name, row.waiting, false)
                     : list.SetAttrLong(0, row.name, static_cast<int32_t>(row.waiting), false);
        ASSERT_EQ(written.GetCode(), 0);
        EXPECT_EQ(row.configure(*rig.instr).GetSeverity(), 0);
        EXPECT_EQ(row.held(*rig.instr), row.expected) << "at once";
        bool updateNeeded = false;
        ASSERT_EQ(list.SetAttrOption("disableUpdate", 0, &updateNeeded).GetCode(), 0);
        EXPECT_TRUE(updateNeeded);
        EXPECT_EQ(rig.instr->Update().GetCode(), 0);
        EXPECT_EQ(row.held(*rig.instr), row.expected) << "after the update";
    }
}

// Whether a calibration whose allocation of the given number fails ends by
// the exception (beyond the last allocation it ends normally).
bool CalibrationRunsOutOfMemoryAt(DTmInstrRig& rig, long number)
{
    const failing_allocations::FailingAllocations failing(number);
    try {
        rig.instr->MvDrv_calibrate(0, 0, 0);
    } catch (const std::bad_alloc&) {
        return true;
    }
    return false;
}

// The register log of the device layer switched as asked while the object
// lives, and back as it was after.
class RegisterLogSwitched
{
public:
    explicit RegisterLogSwitched(int32_t on)
    {
        DDrIOInterface::Get()->GetAttrLong(0, "logRegistersEnabled", &m_kept);
        DDrIOInterface::Get()->SetAttrLong(0, "logRegistersEnabled", on, false);
    }
    ~RegisterLogSwitched() { DDrIOInterface::Get()->SetAttrLong(0, "logRegistersEnabled", m_kept, false); }
    RegisterLogSwitched(const RegisterLogSwitched&) = delete;
    RegisterLogSwitched& operator=(const RegisterLogSwitched&) = delete;

private:
    int32_t m_kept = 0;
};

} // namespace

// A calibration that runs out of memory part-way ends with the exception,
// and the module must not keep what the calibration put into it: the next
// acquisition runs on the user's settings (standard mode, read mode 0
// converts) and on the caliber the board had, whichever allocation failed.
// So it is with the register log on, whose lines of the load that puts the
// caliber back find no memory either.
TEST(DTmInstrTDC, ACalibrationEndedByAnExceptionLeavesTheAcquisitionsAsBefore)
{
    for (const int32_t registerLog : {0, 1}) {
        SCOPED_TRACE(registerLog != 0 ? "register log on" : "register log off");
        int32_t ended = 0;
        for (long number = 1;; number = number * 3 / 2 + 1) {
            SCOPED_TRACE("allocation " + std::to_string(number));
            DTmInstrRig rig("JR596");
            const RegisterLogSwitched log(registerLog);
            ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
            ASSERT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
            ASSERT_EQ(rig.instr->OperationStop().GetCode(), 0);
            const DTmCaliberTDC before = rig.board->GetCaliber();
            if (!CalibrationRunsOutOfMemoryAt(rig, number)) {
                break;
            }
            ++ended;
            EXPECT_EQ(rig.board->GetCaliber(), before);
            EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), 0);
            EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
            std::vector<uint32_t> words(1024);
            MvT3ReadParameters request{words.data(), 4096, 0, 3, 0, 0, 0, 0};
            MvT3DataDescriptor descriptor{};
            EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
            EXPECT_EQ(descriptor.nbrValues, 12);
        }
        EXPECT_GT(ended, 5);
    }
}

// A calibration that runs out of memory part-way hides its progress, as one
// that returns does: "calProgress" reads -1, whichever allocation failed.
TEST(DTmInstrTDC, ACalibrationEndedByAnExceptionHidesItsProgress)
{
    int32_t ended = 0;
    for (long number = 1;; number = number * 3 / 2 + 1) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        DTmInstrRig rig("JR596");
        if (!CalibrationRunsOutOfMemoryAt(rig, number)) {
            break;
        }
        ++ended;
        double progress = 0.0;
        EXPECT_EQ(rig.instr->GetAttrList().GetAttrDouble(0, "calProgress", &progress).GetCode(), 0);
        EXPECT_EQ(progress, -1.0);
    }
    EXPECT_GT(ended, 5);
}

// An initialisation, whether asked for again or made by a power cycle, resets
// the module and so ends the operation that was running: the instrument is
// idle afterwards and takes a new start, which is not refused as running.
TEST(DTmInstrTDC, AnInitialisationWhileRunningLeavesTheInstrumentIdle)
{
    struct Case
    {
        const char* name;
        bool powerCycle;
    };
    for (const Case& c : {Case{"init again", false}, Case{"power off and on", true}}) {
        SCOPED_TRACE(c.name);
        DTmInstrRig rig("JR596");
        ASSERT_EQ(rig.initialised.GetSeverity(), 0);
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        ASSERT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
        if (c.powerCycle) {
            EXPECT_LT(rig.instr->PowerDevice(false, rig.m_ini, rig.m_geoMap).GetSeverity(), 2);
            EXPECT_LT(rig.instr->PowerDevice(true, rig.m_ini, rig.m_geoMap).GetSeverity(), 2);
        } else {
            EXPECT_LT(rig.instr->Init(rig.instr->GetOptions(), false).GetSeverity(), 2);
        }
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateIdle);
        // The first call after the initialisation meets the idle instrument.
        EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), 0);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
        EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
        EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
        bool running = true;
        EXPECT_EQ(rig.instr->OperationRunning(&running).GetCode(), 0);
        EXPECT_FALSE(running);
    }
}

// A calibration may run once the module ended its acquisition, though no
// poll or wait has seen that end yet: the calibration's look at the module
// sees it, and its own acquisitions take the module. The operation has
// ended then; it ran on, so that a start after the calibration was refused
// as running and a read answered "running" instead of "no data".
TEST(DTmInstrTDC, ACalibrationAfterAnEndNoPollSawLeavesTheOperationEnded)
{
    DTmInstrRig rig("JR596");
    ASSERT_EQ(rig.initialised.GetSeverity(), 0);
    ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
    // The simulated acquisition lasts a millisecond.
    DDrIOInterface::SleepAWhile(2000);
    ASSERT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
    ASSERT_EQ(rig.instr->MvDrv_calibrate(0, 0, 0).GetSeverity(), 0);
    EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
    std::vector<uint32_t> words(1024);
    MvT3ReadParameters request{words.data(), 4096, 0, 3, 0, 0, 0, 0};
    MvT3DataDescriptor descriptor{};
    EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), 0);
    EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
    EXPECT_EQ(descriptor.nbrValues, 12);
}

// A calibration refused for its arguments has looked at the module all the
// same, and that look saw the end of the acquisition no poll had seen: the
// operation has ended, and the acquisition it leaves in the module is read
// and followed by a start, neither refused as running.
TEST(DTmInstrTDC, ACalibrationRefusedForItsArgumentsAfterAnEndNoPollSawLeavesTheOperationEnded)
{
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t modifier;
        int32_t flags;
        int32_t refusal;
    };
    for (const Case& c :
         {Case{"type", 10, 0, 0, VI_ERROR_PARAMETER2}, Case{"modifier", 0, 1, 0, VI_ERROR_PARAMETER3},
          Case{"flags", 0, 0, 4, VI_ERROR_PARAMETER4}}) {
        SCOPED_TRACE(c.name);
        DTmInstrRig rig("JR596");
        ASSERT_EQ(rig.initialised.GetSeverity(), 0);
        ASSERT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetSeverity(), 0);
        DDrIOInterface::SleepAWhile(2000);
        ASSERT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateRunning);
        EXPECT_EQ(rig.instr->MvDrv_calibrate(c.type, c.modifier, c.flags).GetCode(), c.refusal);
        EXPECT_EQ(rig.instr->GetOperationState(), DTmInstrTDC::StateEnded);
        std::vector<uint32_t> words(1024);
        MvT3ReadParameters request{words.data(), 4096, 0, 3, 0, 0, 0, 0};
        MvT3DataDescriptor descriptor{};
        EXPECT_EQ(rig.instr->ReadData(0, &request, &descriptor).GetCode(), 0);
        EXPECT_EQ(descriptor.nbrValues, 12);
        EXPECT_EQ(rig.instr->OperationStart(0, 0, 0, 0, false).GetCode(), 0);
        EXPECT_EQ(rig.instr->WaitForOperationEnd(1000).GetCode(), 0);
    }
}
