// A simulated KX823 on its own board class, driven through the C interface
// as a client program does: composed, set up, loaded, started, forced to
// trigger, waited for and asked for its overloads, which the module scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "DDrIOCtl.h"
#include "DDrInstrList.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcFamilySb1.h"
#include "TRcSimBoardKXxxx.h"
#include "TestKX823Instr.h"
#include "TestTempFolder.h"

namespace {

// The simulated module of the KX823, whose interrupt status word the test
// scripts; the last one made is the one the test talks to.
class ScriptedKX823 : public TRcSimBoardKXxxx
{
public:
    using TRcSimBoardKXxxx::TRcSimBoardKXxxx;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        auto made = std::make_unique<ScriptedKX823>(logFile, model, options, iniFile);
        s_last = made.get();
        return made;
    }

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        if (DDrIOCtl::RequestOf(code) == IOCTL_INTRPT_STATUS && out != nullptr && outLength >= 4) {
            DDrIOWire::Store32(static_cast<uint8_t*>(out), interruptWord);
            *returned = 4;
            return DDrStatus();
        }
        return TRcSimBoardKXxxx::DeviceIOControl(code, in, inLength, out, outLength, returned);
    }

    static inline ScriptedKX823* s_last = nullptr;
    uint32_t interruptWord = 0;
};

class MorvnKX823BoardEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        m_folder.Write("MvDrv4.ini", "");
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        MvDrvLibrary::Register();
        m_previousInstr =
            DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX823, &TestKX823Instr::Make);
        m_previousSim = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &ScriptedKX823::Make);
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previousSim);
        DDrInstrList::RegisterInstrFactory(TRcFamilySb1::BoardTypeKX823, m_previousInstr);
        ScriptedKX823::s_last = nullptr;
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }

    // The number of parts the instrument's master board lists, looked up and
    // released again between calls.
    static size_t PartsListed(ViSession handle)
    {
        DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(handle));
        EXPECT_NE(nullptr, instrument);
        if (instrument == nullptr) {
            return 0;
        }
        const size_t parts = instrument->GetMasterP()->GetParts().size();
        DDrMgr()->ReleaseDDrP(instrument);
        return parts;
    }

    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
    DDrInstrList::InstrFactory m_previousInstr = nullptr;
    DDrDeviceSim::Maker m_previousSim = nullptr;
};

TEST_F(MorvnKX823BoardEndToEnd, LoadsStartsForcesWaitsAndReportsOverloads)
{
    ViSession handle = 0;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    ASSERT_NE(nullptr, ScriptedKX823::s_last);
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_EQ(4, channels);
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configVertical(handle, channel, 1.0, 0.0, 3, 0)) << channel;
    }
    ASSERT_LE(0, MorvnD1_configHorizontal(handle, 1e-9, 0.0));
    ASSERT_LE(0, MorvnD1_configMemory(handle, 256, 1));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigSource(handle, 1, 0, 0, 0.0, 0.0));

    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    // Without a simulated trigger the wait runs out until a forced one comes.
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, MorvnD1_waitForEndOfAcquisition(handle, 10));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_forceTrig(handle));
    ViBoolean done = VI_FALSE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
    EXPECT_EQ(VI_TRUE, done);

    // The second digital channel (bit 17) and the external trigger (bit 20)
    // overloaded: one channel and the trigger input report it.
    ScriptedKX823::s_last->interruptWord = 0x120000;
    ViInt32 overload = -1;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "OVERLOADSTATUS ALL", &overload));
    EXPECT_EQ(1, overload);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "OVERLOADSTATUS -1", &overload));
    EXPECT_EQ(1, overload);
    int32_t overloaded = 0;
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        const std::string query = "OVERLOADSTATUS " + std::to_string(channel);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, query.c_str(), &overload)) << query;
        overloaded += overload;
    }
    EXPECT_EQ(1, overloaded);
    // Beyond 32 bits a channel number reads as the nearest bound, which no
    // channel has; its low 32 bits (2, or -1 for the trigger input) do not.
    for (const char* query : {"OVERLOADSTATUS 4294967298", "OVERLOADSTATUS -4294967297"}) {
        EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, MorvnD1_getInstrumentInfo(handle, query, &overload))
            << query;
    }
    ScriptedKX823::s_last->interruptWord = 0x8000;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "OVERLOADSTATUS ALL", &overload));
    EXPECT_EQ(0, overload) << "the time-out bit is no overload";
}

// A reset takes the board apart and makes it again: its part list holds the
// parts of the board as it is now, not also those of every earlier making,
// which are gone.
TEST_F(MorvnKX823BoardEndToEnd, ResetsKeepThePartListOfTheBoardAsMade)
{
    ViSession handle = 0;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    const size_t made = PartsListed(handle);
    ASSERT_NE(0u, made);
    for (int reset = 1; reset <= 3; ++reset) {
        ASSERT_EQ(VI_SUCCESS, Morvn_reset(handle)) << reset;
        EXPECT_EQ(made, PartsListed(handle)) << reset;
    }
}

} // namespace
