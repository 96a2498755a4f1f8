#include <gtest/gtest.h>

#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfFRT1066.h"
#include "TRcBoardConfKV3966.h"
#include "TRcBoardConfKX858.h"
#include "TRcBoardConfSamplerVex.h"
#include "TRcBoardKX858.h"
#include "TRcDesc.h"
#include "TRcInstrKX858.h"
#include "TRcSimBoardKXxxx.h"
#include "TestIniFile.h"
#include "TestRcDescField.h"
#include "TestTempFolder.h"
#include "TestKX858BoardRig.h"
#include "UTlAttrList.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace kx858_instr {

// The board configuration follows the timebase; timebases 0 and 7 have
// none.
TEST(TRcInstrKX858, BoardConfigurationByTimebase)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    auto& desc = const_cast<TRcDesc&>(rig.board->GetTRcDesc());
    const TestIniFile ini;
    UTlAttrList list(1);
    auto made = [&](uint32_t timebase) {
        TestRcDescField(desc, "tbType", timebase);
        return TRcInstrKX858::new_TRcBoardConf(desc, ini, nullptr, list);
    };
    EXPECT_EQ(nullptr, made(0));
    EXPECT_EQ(nullptr, made(7));
    EXPECT_NE(nullptr, dynamic_cast<TRcBoardConfKV3966*>(made(8).get()));
    EXPECT_NE(nullptr, dynamic_cast<TRcBoardConfSamplerVex*>(made(9).get()));
    EXPECT_NE(nullptr, dynamic_cast<TRcBoardConfFRT1066*>(made(12).get()));
    EXPECT_NE(nullptr, dynamic_cast<TRcBoardConfKX858*>(made(6).get()));
}

// The simulated KX858 of the last test, its timebase changed before it
// opens.
uint32_t s_timebase = 6;

std::unique_ptr<DDrDeviceSim> MakeModule(DDrLogFile& logFile, const DDrModel& model,
                                         const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto made = std::make_unique<TRcSimBoardKXxxx>(logFile, model, options, iniFile);
    if (auto* desc = dynamic_cast<TRcDesc*>(made->GetDDrDescP()); desc != nullptr) {
        TestRcDescField(*desc, "tbType", s_timebase);
    }
    return made;
}

// A digitizing master without a board configuration cannot be prepared nor
// read: the instrument refuses it before it makes engines and setups, and
// gives its module back (timebase 7; a module of timebase 0 does not get
// past its descriptor's check).
TEST(TRcInstrKX858, AMasterWithoutBoardConfigurationIsRefused)
{
    Morvn_closeAll();
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
    TestTempFolder folder;
    folder.Write("MvDrv4.ini", "");
    const char* const kept = std::getenv("MorvaneDxDir");
    const std::optional<std::string> keptDir =
        kept == nullptr ? std::nullopt : std::optional<std::string>(kept);
    setenv("MorvaneDxDir", folder.Path().c_str(), 1);
    MvDrvLibrary::Register();
    const DDrDeviceSim::Maker previous =
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &MakeModule);
    s_timebase = 7;
    ViSession handle = 0;
    EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE,
              MorvnD1_InitWithOptions("PCI::KX858", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1",
                                      &handle));
    Morvn_closeAll();
    DDrMgrDelete();
    s_timebase = 6;
    DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, previous);
    DDrIOInterface::Delete(false);
    if (keptDir.has_value()) {
        setenv("MorvaneDxDir", keptDir->c_str(), 1);
    } else {
        unsetenv("MorvaneDxDir");
    }
}

} // namespace kx858_instr
