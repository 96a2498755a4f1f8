#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MorvnSb1Fixture.h"
#include "MorvnTestRig.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Processing.h"
#include "MvDrvFamilyHooks.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrDouble.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

// The family features through doubles entered as the families' entries:
// without an entry, or for an instrument of another family, every function
// answers as for a failed down-cast.
namespace morvn_d1_processing_test {

struct FamilyDouble
{
    const DDrInstr* member = nullptr;
    bool hasSetup = true;
    bool running = true;
    DDrStatus answer;
    std::vector<int32_t> calls;
    double counterValue = 0.0;
};

FamilyDouble g_family;

bool IsMember(const DDrInstr& instrument)
{
    return &instrument == g_family.member;
}

bool HasSetup(const DDrInstr&)
{
    return g_family.hasSetup;
}

DDrStatus Start(DDrInstr&, int32_t type, int32_t flags)
{
    g_family.calls.push_back(type * 10 + flags);
    return g_family.answer;
}

DDrStatus Running(DDrInstr&, bool* running)
{
    *running = g_family.running;
    return g_family.answer;
}

DDrStatus Stop(DDrInstr&)
{
    g_family.calls.push_back(-1);
    return g_family.answer;
}

DDrStatus ReadCounter(DDrInstr&, double* result)
{
    *result = g_family.counterValue;
    return g_family.answer;
}

DDrStatus WriteTable(DDrInstr&, int32_t adc, double, int32_t target, int32_t count, int32_t*)
{
    g_family.calls.push_back(adc * 100 + target * 10000 + count);
    return g_family.answer;
}

DDrStatus Wait(DDrInstr&, int32_t timeoutMs)
{
    g_family.calls.push_back(timeoutMs);
    return g_family.answer;
}

const MvDrvAveragerHooks AveragerDouble{&IsMember, &HasSetup, &Start, &Running, &Stop, &Wait};
const MvDrvCounterHooks CounterDouble{&IsMember, &HasSetup, &ReadCounter};
const MvDrvLookUpTableHooks LookUpTableDouble{&IsMember, &WriteTable};

class MorvnD1Processing : public testing::Test
{
protected:
    void SetUp() override { g_family = FamilyDouble{}; }

    void TearDown() override
    {
        MvDrvFamilyHooks::SetAverager(nullptr);
        MvDrvFamilyHooks::SetCounter(nullptr);
        MvDrvFamilyHooks::SetLookUpTable(nullptr);
    }

    static void EnterDoubles()
    {
        MvDrvFamilyHooks::SetAverager(&AveragerDouble);
        MvDrvFamilyHooks::SetCounter(&CounterDouble);
        MvDrvFamilyHooks::SetLookUpTable(&LookUpTableDouble);
    }

    MorvnTestRig m_rig;
    ViBoolean m_done = 7;
    ViReal64 m_result = 0.0;
    ViInt32 m_table[4] = {};
};

TEST_F(MorvnD1Processing, WithoutTheFamilyEveryFunctionAnswersAsAFailedCast)
{
    const ViSession handle = m_rig.Handle();
    for (int round = 0; round < 2; ++round) {
        // First no entries at all, then entries that do not know the
        // instrument.
        EXPECT_EQ(MorvnD1_processData(handle, 1, 0), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_procDone(handle, &m_done), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_stopProcessing(handle), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_readFCounter(handle, &m_result), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_writeLookUpTable(handle, 0, std::nan(""), 1, 1024, m_table), VI_ERROR_PARAMETER1);
        EnterDoubles();
    }
    EXPECT_TRUE(g_family.calls.empty());
}

TEST_F(MorvnD1Processing, TheFamilyOperationsAfterTheirTests)
{
    EnterDoubles();
    g_family.member = &m_rig.Instr();
    const ViSession handle = m_rig.Handle();
    EXPECT_EQ(MorvnD1_processData(handle, 2, 1), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_procDone(handle, &m_done), VI_SUCCESS);
    EXPECT_EQ(m_done, 0);
    g_family.running = false;
    EXPECT_EQ(MorvnD1_procDone(handle, &m_done), VI_SUCCESS);
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(MorvnD1_stopProcessing(handle), VI_SUCCESS);
    g_family.counterValue = 1.5e6;
    EXPECT_EQ(MorvnD1_readFCounter(handle, &m_result), VI_SUCCESS);
    EXPECT_EQ(m_result, 1.5e6);
    EXPECT_EQ(MorvnD1_writeLookUpTable(handle, 3, 0.5, 1, 1024, m_table), VI_SUCCESS);
    EXPECT_EQ(g_family.calls, (std::vector<int32_t>{21, -1, 11324}));

    // The operations' answers pass through.
    g_family.answer = MORVANE_ERROR_INSTRUMENT_IN_USE;
    EXPECT_EQ(MorvnD1_processData(handle, 2, 1), MORVANE_ERROR_INSTRUMENT_IN_USE);

    // The tests, in their order.
    EXPECT_EQ(MorvnD1_procDone(handle, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(MorvnD1_writeLookUpTable(handle, 0, std::nan(""), 1, 1024, m_table), VI_ERROR_PARAMETER3);
    g_family.hasSetup = false;
    EXPECT_EQ(MorvnD1_processData(handle, 2, 1), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_procDone(handle, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(MorvnD1_procDone(handle, &m_done), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_stopProcessing(handle), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_readFCounter(handle, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
    g_family.hasSetup = true;
    EXPECT_EQ(MorvnD1_readFCounter(handle, nullptr), VI_ERROR_PARAMETER2);

    // The processing functions test the suspension, the counter and the
    // table functions do not.
    g_family.answer = VI_SUCCESS;
    ASSERT_EQ(m_rig.Instr().MvDrv_suspendControl(true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_processData(handle, 2, 1), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(MorvnD1_procDone(handle, nullptr), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(MorvnD1_stopProcessing(handle), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(MorvnD1_readFCounter(handle, &m_result), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_writeLookUpTable(handle, 0, 0.0, 1, 1024, m_table), VI_SUCCESS);
    EXPECT_EQ(Morvn_resumeControl(handle), VI_SUCCESS);
}

// The counter's six attributes on the test instrument; the flags accept
// only 0, as the counter setup's do.
class CounterAttributes
{
public:
    explicit CounterAttributes(UTlAttrList& list) : m_list(list)
    {
        m_flags.Init(0, 0, 0, 1);
        m_list.Unlock();
        for (UTlAttrA* attribute : All()) {
            m_list.AddAttribute(attribute);
        }
        m_list.Lock();
    }
    ~CounterAttributes()
    {
        for (UTlAttrA* attribute : All()) {
            m_list.RemoveAttribute(attribute);
        }
    }
    CounterAttributes(const CounterAttributes&) = delete;
    CounterAttributes& operator=(const CounterAttributes&) = delete;

private:
    std::vector<UTlAttrA*> All()
    {
        return {&m_channel, &m_measure, &m_target, &m_aperture, &m_reserved, &m_flags};
    }

    UTlAttrList& m_list;
    UTlAttrLong m_channel{
        1, "m_fcChannel",    MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
        0, "fcSignalChannel"};
    UTlAttrLong m_measure{
        0, "m_fcMeasure", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
        0, "fcMeasure"};
    UTlAttrDouble m_target{
        0.0, "m_fcTarget",   MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
        0,   "fcTargetValue"};
    UTlAttrDouble m_aperture{
        0.001, "m_fcAperture",  MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
        0,     "fcApertureTime"};
    UTlAttrDouble m_reserved{
        0.0, "m_fcReserved", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
        0,   "fcReserved"};
    UTlAttrCoherentLong m_flags{
        "m_fcFlags", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0, "fcFlags"};
};

TEST_F(MorvnD1Processing, CounterSettingsStoreUpdateAndReadBack)
{
    EnterDoubles();
    TestInstr& instrument = m_rig.Instr();
    g_family.member = &instrument;
    const ViSession handle = m_rig.Handle();
    ViInt32 channel = 0;
    ViInt32 measure = 0;
    ViReal64 target = 0.0;
    ViReal64 aperture = 0.0;
    ViReal64 reserved = 0.0;
    ViInt32 flags = 0;
    // A counter setup without its attributes serves nothing.
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 0), MORVANE_ERROR_NOT_SUPPORTED);

    const CounterAttributes attributes(instrument.GetAttrList());
    const int32_t updates = instrument.m_updates.load();
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 0), VI_SUCCESS);
    EXPECT_EQ(instrument.m_updates.load(), updates + 1);
    EXPECT_EQ(MorvnD1_getFCounter(handle, &channel, &measure, &target, &aperture, &reserved, &flags),
              VI_SUCCESS);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(measure, 1);
    EXPECT_EQ(target, 5.0);
    EXPECT_EQ(aperture, 0.01);
    EXPECT_EQ(flags, 0);

    // An adapted value warns; an error of Update outranks the warning, a
    // warning of Update stays unreported.
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 1), MORVANE_WARN_SETUP_ADAPTED);
    instrument.m_updateStatus = MORVANE_WARN_SETUP_ADAPTED;
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 0), VI_SUCCESS);
    instrument.m_updateStatus = MORVANE_ERROR_NO_ACCESS;
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 1), MORVANE_ERROR_NO_ACCESS);

    // The tests, in their order.
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, std::nan(""), std::nan(""), 0.0, 0), VI_ERROR_PARAMETER4);
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, std::nan(""), std::nan(""), 0), VI_ERROR_PARAMETER5);
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, std::nan(""), 0), VI_ERROR_PARAMETER6);
    ViInt32* longs[2] = {&channel, &measure};
    for (int missing = 0; missing < 6; ++missing) {
        EXPECT_EQ(MorvnD1_getFCounter(handle, missing == 0 ? nullptr : longs[0],
                                      missing == 1 ? nullptr : longs[1], missing == 2 ? nullptr : &target,
                                      missing == 3 ? nullptr : &aperture, missing == 4 ? nullptr : &reserved,
                                      missing == 5 ? nullptr : &flags),
                  VI_ERROR_PARAMETER2 + missing);
    }
    g_family.hasSetup = false;
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 0), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_getFCounter(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              MORVANE_ERROR_NOT_SUPPORTED);
    g_family.member = nullptr;
    EXPECT_EQ(MorvnD1_configFCounter(handle, 2, 1, 5.0, 0.01, 0.0, 0), VI_ERROR_PARAMETER1);
}

TEST_F(MorvnD1Processing, HandlesThatNameNoInstrument)
{
    EnterDoubles();
    for (const ViSession handle : {ViSession{0}, ViSession{0x12345}, ViSession{0xFFFFFFFFu}}) {
        EXPECT_EQ(MorvnD1_processData(handle, 1, 0), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_procDone(handle, &m_done), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_stopProcessing(handle), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_readFCounter(handle, &m_result), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_writeLookUpTable(handle, 0, 0.0, 1, 1024, m_table), VI_ERROR_PARAMETER1);
    }
}

// Any digitizer waits: an averager through its family's entry, another
// through its board's processing-end interrupt, which the test family's
// board has no processing unit for.
class MorvnD1ProcessingWait : public MorvnSb1Fixture
{
protected:
    void SetUp() override
    {
        MorvnSb1Fixture::SetUp();
        g_family = FamilyDouble{};
        DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
        g_family.member = instrument;
        DDrMgr()->ReleaseDDrP(instrument);
    }

    void TearDown() override
    {
        MvDrvFamilyHooks::SetAverager(nullptr);
        MorvnSb1Fixture::TearDown();
    }
};

TEST_F(MorvnD1ProcessingWait, AnAveragerThroughItsFamilyAnyOtherThroughItsBoard)
{
    EXPECT_EQ(MorvnD1_waitForEndOfProcessing(m_handle, 20000), MORVANE_ERROR_NOT_SUPPORTED);
    MvDrvFamilyHooks::SetAverager(&AveragerDouble);
    g_family.answer = MORVANE_ERROR_PROC_TIMEOUT;
    EXPECT_EQ(MorvnD1_waitForEndOfProcessing(m_handle, 20000), MORVANE_ERROR_PROC_TIMEOUT);
    EXPECT_EQ(g_family.calls, std::vector<int32_t>{20000});
    for (const ViSession handle : {ViSession{0}, ViSession{0x12345}}) {
        EXPECT_EQ(MorvnD1_waitForEndOfProcessing(handle, 0), VI_ERROR_PARAMETER1);
    }
}

// A simulated KX396 with its frequency counter, on its real board: the
// counter's setup enters four of its six settings in the attribute list,
// the reserved value and the flags being reached through the C functions
// alone.
class MorvnD1Counter : public testing::Test
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        ASSERT_EQ(Morvn_setSimulationOptions("FreqCntr"), VI_SUCCESS);
        const ViStatus open = MorvnD1_InitWithOptions("PCI::KX396", VI_FALSE, VI_FALSE,
                                                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    }

    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    ViSession m_handle = 0;
};

TEST_F(MorvnD1Counter, SettingsOfTheModulesCounterAreAdaptedAndReadBack)
{
    struct Case
    {
        ViInt32 channel;
        ViInt32 measure;
        ViReal64 target;
        ViReal64 aperture;
        ViReal64 reserved;
        ViInt32 flags;
        ViStatus status;
        ViInt32 channelRead;
        ViReal64 targetRead;
        ViReal64 apertureRead;
    };
    // The module's channels 1 and 2 are its counted signals; the reserved
    // value and the flags read 0 whatever was asked.
    const Case cases[] = {
        {2, 1, 5.0, 0.01, 0.0, 0, VI_SUCCESS, 2, 5.0, 0.01},
        {1, 3, 1e12, 1000.0, 0.0, 0, VI_SUCCESS, 1, 1e12, 1000.0},
        {1, 0, -1.0, 0.0, 0.0, 0, MORVANE_WARN_SETUP_ADAPTED, 1, 0.0, 0.0001},
        {2, 2, 2e12, 5000.0, 0.0, 0, MORVANE_WARN_SETUP_ADAPTED, 2, 1e12, 1000.0},
        {7, 0, 1.0, 0.5, 0.0, 0, MORVANE_WARN_SETUP_ADAPTED, 2, 1.0, 0.5},
        {1, 0, 1.0, 0.5, 3.0, 0, MORVANE_WARN_SETUP_ADAPTED, 1, 1.0, 0.5},
        {1, 0, 1.0, 0.5, 0.0, 4, MORVANE_WARN_SETUP_ADAPTED, 1, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            MorvnD1_configFCounter(m_handle, c.channel, c.measure, c.target, c.aperture, c.reserved, c.flags),
            c.status)
            << c.channel << ' ' << c.target << ' ' << c.aperture;
        ViInt32 channel = -1;
        ViInt32 measure = -1;
        ViReal64 target = -1.0;
        ViReal64 aperture = -1.0;
        ViReal64 reserved = -1.0;
        ViInt32 flags = -1;
        ASSERT_EQ(MorvnD1_getFCounter(m_handle, &channel, &measure, &target, &aperture, &reserved, &flags),
                  VI_SUCCESS);
        EXPECT_EQ(channel, c.channelRead);
        EXPECT_EQ(measure, c.measure);
        EXPECT_EQ(target, c.targetRead);
        EXPECT_EQ(aperture, c.apertureRead);
        EXPECT_EQ(reserved, 0.0);
        EXPECT_EQ(flags, 0);
    }
    // The four entered settings show the coherent values in the list too.
    ViInt32 measure = -1;
    EXPECT_EQ(Morvn_getAttributeLong(m_handle, 0, "fcMeasure", &measure), VI_SUCCESS);
    EXPECT_EQ(measure, 0);
    ViInt32 flags = -1;
    EXPECT_EQ(Morvn_getAttributeLong(m_handle, 0, "fcFlags", &flags), MORVANE_ERROR_ATTR_NOT_FOUND);
}

} // namespace morvn_d1_processing_test
