#include <gtest/gtest.h>

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrInstrOptions.h"
#include "DDrLogicDevEEPROM_SPI_KX858.h"
#include "DDrLogicDevId.h"
#include "FailingAllocations.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "SettingHold.h"
#include "TRcBoardKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalTemperatureCache.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlLikeKV3966DDrMemory.h"
#include "TRcDigitizerCntrlLikeKX858.h"
#include "TRcDigitizerCntrlLikeKX858DDrMemory.h"
#include "TRcTOR866.h"
#include "TRcTOR866LookUpTable.h"
#include "TRcReadDataTimer.h"
#include "TRcTbSetup.h"
#include "TestDeviceClosedAfterFailures.h"
#include "TestKX858BoardRig.h"
#include "TestRcDescField.h"
#include "TestSafetyKey.h"
#include "TestTor866PortWords.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace kx858_board {

bool HasExtMem(const TRcDesc& desc)
{
    return TRcTOR866::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                        static_cast<TRcDescBoardA::AcqModeFlag>(4), desc);
}

// The digitizer controls by digitizer type, parity and external memory: the
// even digitizer of a pair with memory owns it, odd KV3966 digitizers work
// through digitizer 0.
TEST(TRcBoardKX858, DigitizerControlsByTypeParityAndMemory)
{
    for (const int32_t type : {2, 3, 5, 8}) {
        TestKX858BoardRig rig("KX858", [type](TRcDesc& desc) {
            TestRcDescField(desc, "digType", type);
            TestRcDescField(desc, "nADCsCh", 2);
            TestRcDescField(desc, "nbrDigChan", 2);
        });
        ASSERT_LE(rig.created.GetSeverity(), 1) << type;
        const TRcDesc& desc = rig.board->GetTRcDesc();
        const bool extMem = HasExtMem(desc);
        ASSERT_GE(desc.GetNbrOfDigitizers(), 2) << type;
        for (int32_t j = 0; j < desc.GetNbrOfDigitizers(); ++j) {
            TRcDigitizerCntrlA* control = rig.board->GetDigCntrl(j);
            ASSERT_NE(nullptr, control) << type << " " << j;
            const bool even = j % 2 == 0;
            const std::string where = "type " + std::to_string(type) + " digitizer " + std::to_string(j);
            if (type == 5 || type == 8) {
                auto* kv = dynamic_cast<TRcDigitizerCntrlLikeKV3966*>(control);
                ASSERT_NE(nullptr, kv) << where;
                EXPECT_EQ(even && extMem,
                          dynamic_cast<TRcDigitizerCntrlLikeKV3966DDrMemory*>(control) != nullptr)
                    << where;
                EXPECT_EQ(-1, kv->GetTORCtrl(j)) << where;
            } else {
                auto* kx = dynamic_cast<TRcDigitizerCntrlLikeKX858*>(control);
                ASSERT_NE(nullptr, kx) << where;
                EXPECT_EQ(type == 2 && even && extMem,
                          dynamic_cast<TRcDigitizerCntrlLikeKX858DDrMemory*>(control) != nullptr)
                    << where;
                EXPECT_EQ(0, kx->GetTORCtrl(j)) << where;
                EXPECT_EQ(1 << j, kx->GetDataSourcePattern()) << where;
            }
        }
    }
}

// On a board of combination 11 an odd KV3966 digitizer owns no controller:
// it answers through digitizer 0, and what an absent controller would be
// asked succeeds without writing.
TEST(TRcBoardKX858, Kv3966WithoutControllerWorksThroughDigitizerZero)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) {
        TestRcDescField(desc, "digType", 5);
        TestRcDescField(desc, "chIleave", 11);
        TestRcDescField(desc, "nADCsCh", 2);
        TestRcDescField(desc, "nbrDigChan", 2);
    });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_EQ(11, rig.board->GetTRcDesc().GetChanCombination());
    auto* first = dynamic_cast<TRcDigitizerCntrlLikeKV3966*>(rig.board->GetDigCntrl(0));
    auto* second = dynamic_cast<TRcDigitizerCntrlLikeKV3966*>(rig.board->GetDigCntrl(1));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, first->GetNbrControllers());
    EXPECT_EQ(0, second->GetNbrControllers());
    EXPECT_EQ(first->GetDataSourcePattern(), second->GetDataSourcePattern());
    EXPECT_EQ(0b11, first->GetDataSourcePattern());
    EXPECT_EQ(first->NbrBytesInSegmentImage(1), second->NbrBytesInSegmentImage(1));
    EXPECT_EQ(-1, second->GetFormattedPortAddress());
    EXPECT_EQ(-1, second->ReadNbrAcquiredSegments(false, false));
    EXPECT_EQ(-1, second->ReadTDCValue(0));
    DDrLogicDevId id;
    int32_t word = 0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, second->InternalDeviceIO(id, 0, 1, &word, 0, 0).GetCode());
    const uint64_t writes = rig.sim->writes;
    EXPECT_EQ(VI_SUCCESS, second->AcqLock().GetCode());
    EXPECT_FALSE(second->AcqIsLocked());
    EXPECT_EQ(writes, rig.sim->writes);
}

// Counts that would reach past the board's parts refuse the board before a
// part is made; no converter per channel counts as one.
TEST(TRcBoardKX858, CountsPastThePartsAreRefusedBeforeAnyPart)
{
    struct Case
    {
        const char* what;
        int32_t digType;
        int32_t adcs;
        int32_t channels;
        bool refused;
    };
    const Case cases[] = {
        {"nine channels", 2, 1, 9, true},
        {"eight channels", 2, 1, 8, false},
        {"no converter per channel", 3, 0, 2, false},
    };
    for (const Case& c : cases) {
        TestKX858BoardRig rig("KX858", [&c](TRcDesc& desc) {
            TestRcDescField(desc, "digType", c.digType);
            TestRcDescField(desc, "nADCsCh", c.adcs);
            TestRcDescField(desc, "nbrDigChan", c.channels);
        });
        if (c.refused) {
            EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, rig.created.GetCode()) << c.what;
            EXPECT_EQ(nullptr, rig.board->GetLUVCntrl()) << c.what;
            EXPECT_EQ(nullptr, rig.board->GetDigCntrl(0)) << c.what;
            EXPECT_EQ(nullptr, rig.board->GetCalAdc()) << c.what;
        } else {
            EXPECT_LE(rig.created.GetSeverity(), 1) << c.what;
            EXPECT_NE(nullptr, rig.board->GetLUVCntrl()) << c.what;
        }
    }
}

// With the LUV361 selector two digitizers share an offset DAC: the even one
// in bits 16-23, the odd one in bits 24-31; without a calibration entry
// both codes and the gain are the nominal 128.
TEST(TRcBoardKX858, SharedOffsetDacHoldsBothDigitizersCodes)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) {
        TestRcDescField(desc, "luv361", 1);
        TestRcDescField(desc, "digType", 2);
    });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    auto* even = dynamic_cast<TRcDigitizerCntrlLikeKX858*>(rig.board->GetDigCntrl(0));
    auto* odd = dynamic_cast<TRcDigitizerCntrlLikeKX858*>(rig.board->GetDigCntrl(1));
    ASSERT_NE(nullptr, even);
    ASSERT_NE(nullptr, odd);
    ASSERT_EQ(even->GetOffsetDac(), odd->GetOffsetDac());
    ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
    EXPECT_EQ(0x80800000u, even->GetOffsetDac()->RequestedVal() & 0xFFFF0000u);
    EXPECT_EQ(0x8000000u, even->GetGainDac()->RequestedVal());
    EXPECT_EQ(0x8000000u, odd->GetGainDac()->RequestedVal());
}

// A reset and a restore of the front-end values open a closed device for
// their work and close it again, also when one of their allocations finds
// no memory: left open, the module counts as one in use, which the
// automatic definition passes over.
TEST(TRcBoardKX858, AResetOrRestoreThatRunsOutOfMemoryClosesTheDeviceItOpened)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoard& board = *rig.board;
    ExpectTheDeviceClosedAfterEachFailure(
        board.GetDevice(),
        {{"reset", [&] { return board.Reset(*rig.setup); }},
         {"restore", [&] { return board.RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM(); }}});
}

// The rig's board cleaned, its setup and configuration gone first: they
// reach into the board's parts.
DDrStatus CleanWithoutSetups(TestKX858BoardRig& rig)
{
    rig.conf.reset();
    rig.setup.reset();
    return rig.board->Clean();
}

// A module whose initialisation fails critically at the end of the
// creation loses its register set; the parts made before it must not
// reach it afterwards: not when the board is restored or cleaned, nor
// once it is created again on a module that answers.
TEST(TRcBoardKX858, ACriticalCreationLeavesNoPartOnTheFreedRegisterSet)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoard& board = *rig.board;
    CleanWithoutSetups(rig);
    rig.sim->initFails = true;
    rig.sim->initFailure = MORVANE_ERROR_NOT_SUPPORTED;
    const DDrStatus created =
        board.Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
    rig.sim->initFails = false;
    ASSERT_EQ(created.GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(board.GetHW_Control(), nullptr);
    board.RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM();
    EXPECT_LE(board.Clean().GetSeverity(), 1);
    ASSERT_LE(board.Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1)
                  .GetSeverity(),
              1);
}

// A creation that runs out of memory once its timebase is made cleans the
// board while every allocation fails, before its register set ever loaded:
// the power-down's first load then finds no memory for its spare chunk.
// The clean still gives every part back: left in place, the parts kept
// their attributes in the instrument's list, which goes before the board,
// and the board read as created, so its next creation answered success at
// once over them and its clean later read the freed list.
TEST(TRcBoardKX858, ACreationThatRunsOutOfMemoryGivesThePartsBack)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoardKX858& board = *rig.board;
    ASSERT_LE(CleanWithoutSetups(rig).GetSeverity(), 1);
    const auto create = [&] {
        return board.Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
    };
    for (long number = 1;; ++number) {
        DDrStatus created;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                created = create();
            } catch (const std::bad_alloc&) {
                created = MORVANE_ERROR_OUT_OF_MEMORY;
            }
        }
        if (!failing_allocations::failed) {
            break;
        }
        if (board.GetStatus() != DDrBoard::NotCreated) {
            EXPECT_LE(board.Clean().GetSeverity(), 1);
            ADD_FAILURE() << "created after allocation " << number << " failed";
            continue;
        }
        EXPECT_EQ(created.GetCode(), MORVANE_ERROR_OUT_OF_MEMORY) << "allocation " << number;
        EXPECT_EQ(board.GetTimebaseCntrl(), nullptr) << "allocation " << number;
        EXPECT_EQ(board.GetSupportCntrl(), nullptr) << "allocation " << number;
    }
    EXPECT_LE(board.Clean().GetSeverity(), 1);
    EXPECT_LE(create().GetSeverity(), 1);
}

// A simulated module's lock never fails: the state follows the request.
TEST(TRcBoardKX858, LockOnASimulatedModuleFollowsTheRequest)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    EXPECT_EQ(VI_SUCCESS, rig.board->AcqLock().GetCode());
    EXPECT_TRUE(rig.board->AcqIsLocked());
    EXPECT_EQ(VI_SUCCESS, rig.board->AcqUnlock().GetCode());
    EXPECT_FALSE(rig.board->AcqIsLocked());
}

// DMA turned off is no DMA at all; allowed on a module of interface 5 off
// the VISA buses, the bridge's kind with transfer size 1.
TEST(TRcBoardKX858, DmaPermissionKeepsTheBoardsIntent)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    DDrDevice::DMALimitType limit = DDrDevice::DMAAlways;
    DDrDevice::DMATransferSize size = -1;
    rig.sim->GetDMAPermission(&limit, &size);
    EXPECT_EQ(DDrDevice::DMANever, limit) << "created with DMA off";
    EXPECT_EQ(0, size);
    rig.board->SetDMAPermission(false);
    rig.sim->GetDMAPermission(&limit, &size);
    EXPECT_EQ(DDrDevice::DMAFrom2WordsSetBridge, limit);
    EXPECT_EQ(1, size);
    rig.board->SetDMAPermission(true);
    rig.sim->GetDMAPermission(&limit, &size);
    EXPECT_EQ(DDrDevice::DMANever, limit);
    EXPECT_EQ(0, size);
}

// The initialisation sets the DMA permission from the open's "DMA=0" flag:
// DMA through the bridge unless the option turns DMA off.
TEST(TRcBoardKX858, InitialisationFollowsTheDmaOption)
{
    for (const bool dmaOff : {false, true}) {
        SCOPED_TRACE(dmaOff ? "DMA=0" : "DMA on");
        TestKX858BoardRig rig;
        ASSERT_LE(rig.created.GetSeverity(), 1);
        DDrInstrOptions options;
        options.m_noSleep = true;
        options.m_dmaOff = dmaOff;
        rig.board->Init(options, false);
        rig.board->Init_Child(*rig.setup, false);
        DDrDevice::DMALimitType limit = DDrDevice::DMANever;
        DDrDevice::DMATransferSize size = -1;
        rig.sim->GetDMAPermission(&limit, &size);
        if (dmaOff) {
            EXPECT_EQ(DDrDevice::DMANever, limit);
        } else {
            EXPECT_EQ(DDrDevice::DMAFrom2WordsSetBridge, limit);
            EXPECT_EQ(1, size);
        }
    }
}

// A calibration cancelled before it starts touches nothing and leaves the
// caller's flag as it was, which tells the instrument that its earlier
// acquisition is gone.
TEST(TRcBoardKX858, ACancelBeforeAnyWorkLeavesTheDoneFlag)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.progress.Start();
    rig.progress.Cancel();
    for (const int32_t type : {0, 4, 5}) {
        bool done = true;
        const uint32_t before = rig.sim->requests;
        EXPECT_EQ(
            MORVANE_ERROR_OPERATION_CANCELLED,
            rig.board->Calibrate_Child(TRcCalFlags(type, 0, 0, nullptr), rig.conf.get(), done).GetCode())
            << type;
        EXPECT_TRUE(done) << type;
        EXPECT_EQ(before, rig.sim->requests) << "type " << type << " touched the module";
    }
    rig.progress.End();
}

// A board without the family calibrator and the measurement service (made
// for the chain detection) refuses what needs them and runs nothing.
TEST(TRcBoardKX858, WithoutCalibratorCalibrationAndTestsAreNotSupported)
{
    TestKX858BoardRig rig("KX858", {}, 1);
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_EQ(nullptr, rig.board->GetCalibrator());
    ASSERT_EQ(nullptr, rig.board->GetMeasures());
    for (const int32_t type : {0, 1, 2, 4, 5, 6}) {
        bool done = true;
        const uint32_t before = rig.sim->requests;
        EXPECT_EQ(
            MORVANE_ERROR_NOT_SUPPORTED,
            rig.board->Calibrate_Child(TRcCalFlags(type, 0, 0, nullptr), rig.conf.get(), done).GetCode())
            << type;
        EXPECT_FALSE(done) << type;
        EXPECT_EQ(before, rig.sim->requests) << "type " << type << " touched the module";
    }
    bool done = true;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.board->Calibrate_Child(TRcCalFlags(3, 0, 0, nullptr), rig.conf.get(), done).GetCode());
    EXPECT_EQ(VI_SUCCESS,
              rig.board->Calibrate_Child(TRcCalFlags(8, 0, 0, nullptr), rig.conf.get(), done).GetCode());
    EXPECT_FALSE(done);
    const TRcChanDesc& channel = *rig.board->GetDigChanDesc(0);
    int32_t out = 0;
    double outValue = 0.0;
    EXPECT_EQ(
        MORVANE_ERROR_NOT_SUPPORTED,
        rig.board->TestCalParam(channel, 0, 0, 0.0, 0, 0, 1, 1, 0, 1e-9, 0, 0, &out, &outValue).GetCode());
    double a = 0.0;
    double b = 0.0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.board->TestCalCurve(channel, 0, 0, 0.0, 0, 0, 1, 1, 0, 1e-9, 0, 0, 1, 0.0, 1.0, &a, &b)
                  .GetCode());
}

// Calibration by type on a board with its calibrator: the current
// frequency and the load from the EEPROM are not supported and run nothing,
// types from 8 on do nothing at all; none counts as done.
TEST(TRcBoardKX858, CalibrationTypesThatRunNothing)
{
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_NE(nullptr, rig.board->GetCalibrator());
    const struct
    {
        int32_t type;
        int32_t expected;
    } cases[] = {{3, MORVANE_ERROR_NOT_SUPPORTED},
                 {7, MORVANE_ERROR_NOT_SUPPORTED},
                 {8, VI_SUCCESS},
                 {12, VI_SUCCESS}};
    for (const auto& c : cases) {
        bool done = true;
        EXPECT_EQ(
            c.expected,
            rig.board->Calibrate_Child(TRcCalFlags(c.type, 0, 0, nullptr), rig.conf.get(), done).GetCode())
            << c.type;
        EXPECT_FALSE(done) << c.type;
    }
}

int64_t s_seconds = 0;

int64_t TestSeconds()
{
    return s_seconds;
}

// An automatic calibration reads the temperature at most once a minute on
// the injected clock; the first one after construction always reads it.
TEST(TRcBoardKX858, AutomaticCalibrationCachesTheTemperature)
{
    const SettingHold clock(&TRcCalTemperatureCache::SetMonotonicClock, &TestSeconds);
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_NE(nullptr, rig.board->GetCalibrator());
    const TRcCalFlags automatic(5, 0, 0, nullptr);
    bool done = true;
    auto requestsOf = [&](const TRcCalFlags& flags) {
        const uint32_t before = rig.sim->requests;
        rig.board->Calibrate_Child(flags, rig.conf.get(), done);
        return rig.sim->requests - before;
    };
    s_seconds = 5000;
    const uint32_t reading = requestsOf(automatic);
    EXPECT_GT(reading, 0u);
    EXPECT_FALSE(done);
    s_seconds = 5060;
    EXPECT_EQ(0u, requestsOf(automatic)) << "within 60 s";
    s_seconds = 5061;
    EXPECT_EQ(reading, requestsOf(automatic));
}

// The sampling-efficiency switch of the ini file holds for its own board:
// a later board without the key keeps the description's calibration.
TEST(TRcBoardKX858, NoSampEffKeyHoldsPerBoard)
{
    bool skippedBefore = false;
    {
        TestKX858BoardRig plain;
        ASSERT_LE(plain.created.GetSeverity(), 1);
        skippedBefore = plain.board->GetCalDesc().GetSkipSampEffCal();
    }
    {
        TestKX858BoardRig switched("KX858", {}, 0, "TRCCALKX858_NO_SAMPEFF=1\n");
        ASSERT_LE(switched.created.GetSeverity(), 1);
        EXPECT_TRUE(switched.board->GetCalDesc().GetSkipSampEffCal());
    }
    TestKX858BoardRig later;
    ASSERT_LE(later.created.GetSeverity(), 1);
    EXPECT_EQ(skippedBefore, later.board->GetCalDesc().GetSkipSampEffCal());
}

// The look-up table write tests its arguments in order; the cache target
// takes a table without touching the EEPROM.
TEST(TRcBoardKX858, LookUpTableArguments)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) { TestRcDescField(desc, "addEEPROM", 1); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_NE(nullptr, rig.board->GetSpiEeprom());
    std::vector<int32_t> table(1024, 7);
    struct Case
    {
        int32_t adc;
        int32_t target;
        int32_t count;
        const int32_t* data;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 2, 1024, nullptr, MORVANE_ERROR_DATA_ARRAY},  {0, 2, 1024, table.data(), VI_ERROR_PARAMETER4},
        {-1, 1, 1024, table.data(), VI_ERROR_PARAMETER2}, {64, 0, 1024, table.data(), VI_ERROR_PARAMETER2},
        {0, 1, 1023, table.data(), VI_ERROR_PARAMETER5},  {0, 0, 1023, table.data(), VI_ERROR_PARAMETER5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, rig.board->WriteLookUpTable(c.adc, 0.0, c.target, c.count, c.data).GetCode())
            << c.adc << " " << c.target << " " << c.count;
    }
    const uint64_t writes = rig.sim->writes;
    EXPECT_EQ(VI_SUCCESS, rig.board->WriteLookUpTable(0, 0.0, 1, 1024, table.data()).GetCode());
    EXPECT_EQ(writes, rig.sim->writes) << "the cache alone";
    EXPECT_EQ(7u, rig.board->GetSpiEeprom()->GetTor866LookUp(0)->GetValues()[1023]);
}

// The EEPROM target is refused while the safety lock is on and writes
// nothing; the cache keeps its table.
TEST(TRcBoardKX858, EepromTableRefusedUnderTheSafetyLock)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) { TestRcDescField(desc, "addEEPROM", 1); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    std::vector<int32_t> cached(1024, 3);
    ASSERT_EQ(VI_SUCCESS, rig.board->WriteLookUpTable(1, 0.0, 1, 1024, cached.data()).GetCode());
    std::vector<int32_t> table(1024, 9);
    const uint64_t writes = rig.sim->writes;
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, rig.board->WriteLookUpTable(1, 0.0, 0, 1024, table.data()).GetCode());
    EXPECT_EQ(writes, rig.sim->writes);
    EXPECT_EQ(3u, rig.board->GetSpiEeprom()->GetTor866LookUp(1)->GetValues()[0]);
    DDrLogicDevId id;
    ASSERT_EQ(VI_SUCCESS, id.ExtractDeviceType("EEPROM2DEV1LOOKUP1").GetCode());
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              rig.board->LogicDeviceIO(id, 0, 1024, table.data(), 1, 0, false).GetCode());
    EXPECT_EQ(writes, rig.sim->writes);
}

// A converter's table counts as written only when every controller took
// it: after a failed write the next preparation writes it again.
TEST(TRcBoardKX858, LookUpTableMarkedWrittenOnlyAfterGoodWrites)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) {
        TestRcDescField(desc, "addEEPROM", 1);
        TestRcDescField(desc, "dmxType", 1);
    });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_GT(rig.board->GetTRcDesc().GetDemuxType(), 0);
    std::vector<int32_t> table(1024, 5);
    ASSERT_EQ(VI_SUCCESS, rig.board->WriteLookUpTable(0, 0.0, 1, 1024, table.data()).GetCode());
    TRcTOR866LookUpTable* cached = rig.board->GetSpiEeprom()->GetTor866LookUp(0);
    ASSERT_NE(nullptr, cached);
    ASSERT_FALSE(cached->GetLoaded());
    rig.sim->Close();
    rig.LoadFull();
    EXPECT_FALSE(cached->GetLoaded()) << "the write failed on a closed module";
    ASSERT_LE(rig.sim->Open().GetSeverity(), 1);
    ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
    EXPECT_TRUE(cached->GetLoaded());
}

// With the safety lock released a table goes into the module's SPI EEPROM
// and reads back through the logic device, after the board reloaded it.
TEST(TRcBoardKX858, EepromTableWrittenWithTheLockReleasedReadsBack)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) { TestRcDescField(desc, "addEEPROM", 1); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.sim->spiEeprom =
        std::make_unique<pcimodel::SerialEepromSpi>(pcimodel::SerialEepromSpi::ModuleRegisterLines(0));
    std::vector<int32_t> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<int32_t>((i * 37) & 0xFFFF);
    }
    {
        const TestSafetyKey key;
        ASSERT_EQ(VI_SUCCESS, rig.board->WriteLookUpTable(2, 0.0, 0, 1024, table.data()).GetCode());
    }
    DDrLogicDevId id;
    ASSERT_EQ(VI_SUCCESS, id.ExtractDeviceType("EEPROM2DEV1LOOKUP2").GetCode());
    std::vector<int32_t> read(1024, -1);
    ASSERT_EQ(VI_SUCCESS, rig.board->LogicDeviceIO(id, 0, 1024, read.data(), 0, 0, false).GetCode());
    EXPECT_EQ(table, read);
}

// The logic-device access tests its array, then its direction.
TEST(TRcBoardKX858, LogicDeviceArguments)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) { TestRcDescField(desc, "addEEPROM", 1); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    DDrLogicDevId id;
    ASSERT_EQ(VI_SUCCESS, id.ExtractDeviceType("EEPROM2DEV1").GetCode());
    int32_t word = 0;
    EXPECT_EQ(VI_ERROR_PARAMETER5, rig.board->LogicDeviceIO(id, 0, 1, nullptr, 0, 0, false).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER6, rig.board->LogicDeviceIO(id, 0, 1, &word, 2, 0, false).GetCode());
    EXPECT_NE(VI_ERROR_PARAMETER5, rig.board->LogicDeviceIO(id, 0, 1, nullptr, 0, 4, false).GetCode());
}

// Under the safety lock a write to the SPI EEPROM is refused as such, before
// its address, count or table arguments are looked at, and writes nothing.
TEST(TRcBoardKX858, EepromWritesUnderTheSafetyLockAreRefusedBeforeTheirArguments)
{
    TestKX858BoardRig rig("KX858", [](TRcDesc& desc) { TestRcDescField(desc, "addEEPROM", 1); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    struct Case
    {
        const char* name;
        int32_t address;
        uint32_t count;
    };
    const Case cases[] = {
        {"EEPROM2DEV1LOOKUP1", 4, 1024}, // a table at an address other than 0
        {"EEPROM2DEV1LOOKUP1", 0, 1023}, // a table of the wrong size
        {"EEPROM2DEV1", 0x7FFFFFF, 1},   // raw words past the EEPROM
        {"EEPROM2DEV1", 0, 1},           // raw words in range
    };
    std::vector<int32_t> values(1024, 9);
    const uint64_t writes = rig.sim->writes;
    for (const Case& c : cases) {
        DDrLogicDevId id;
        ASSERT_EQ(VI_SUCCESS, id.ExtractDeviceType(c.name).GetCode());
        EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
                  rig.board->LogicDeviceIO(id, c.address, c.count, values.data(), 1, 0, false).GetCode())
            << c.name << " at " << c.address << ", " << c.count << " values";
    }
    EXPECT_EQ(writes, rig.sim->writes);
}

// Every register list of a readout (the memory controller's read pointers,
// the timebase's data-source word) must reach the module before its block
// read: one that fails leaves other data in the port, and the read fails
// although the block read itself succeeds. Both digitizer controls of the
// family's memory controller send the read pointers.
TEST(TRcBoardKX858, AReadoutWhoseRegisterListFailedReportsIt)
{
    for (const char* model : {"KX858", "KV3966"}) {
        TestKX858BoardRig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << model;
        ASSERT_LE(rig.LoadFull().GetSeverity(), 1) << model;
        const TRcChanConf conf;
        std::vector<uint64_t> buffer(64);
        const auto read = [&] {
            int8_t* start = nullptr;
            return rig.board->ReadArray(0, 0, *rig.board->GetDigChanDesc(0), conf, 0, 0, 256, 8,
                                        buffer.data(), 0, &start, nullptr);
        };
        const uint32_t first = rig.sim->requests;
        ASSERT_EQ(read().GetCode(), VI_SUCCESS) << model;
        const uint32_t count = rig.sim->requests - first;
        ASSERT_GE(count, 3u) << model << ": the read pointers, the data source and the block read";
        for (uint32_t failing = 0; failing + 1 < count; ++failing) {
            rig.sim->failingList = rig.sim->requests + failing;
            EXPECT_EQ(read().GetCode(), MORVANE_ERROR_IO_WRITE) << model << " " << failing;
        }
        rig.sim->failingList.reset();
        EXPECT_EQ(read().GetCode(), VI_SUCCESS) << model;
    }
}

// The last word each memory controller's D-Port Setting register was
// written with in the trace, by register address.
std::map<uint32_t, std::string> LastPortSettings(const std::vector<std::string>& trace)
{
    std::map<uint32_t, std::string> last;
    for (const std::string& line : trace) {
        if (line.rfind("W ", 0) != 0) {
            continue;
        }
        const auto address = static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16));
        if (address >= 0x1000 && address < 0x1800 && (address & 0xFF) == TRcTOR866::DPortSetting) {
            last[address] = line.substr(7);
        }
    }
    return last;
}

// A readout that runs out of memory part way, while its memory controllers
// are prepared or its words read, still ends the readout on every loaded
// controller: left, a controller's D-port kept the read's setting, unflushed,
// for whatever the module did next. On a KX888 the four controllers of a
// channel are prepared one after the other, so a failure at the third left
// the first three so.
TEST(TRcBoardKX858, AReadoutThatRunsOutOfMemoryEndsItOnEveryController)
{
    // The words are one set for the whole process: a board made from zero
    // words puts them back for the later tests.
    struct ZeroWordsAfterwards
    {
        ~ZeroWordsAfterwards() { const TestKX858BoardRig zero("KX858", {}, 0, TestTor866PortWords(0, 0, 0)); }
    } zeroWordsAfterwards;
    for (const char* model : {"KX858", "KX888"}) {
        TestKX858BoardRig rig(model, {}, 0, TestTor866PortWords(0x1234, 0x1235, 0x1236));
        ASSERT_LE(rig.created.GetSeverity(), 1) << model;
        rig.setup->conf.values.hasExternalMemory = true;
        rig.setup->tb->InitMemUsage(true);
        rig.setup->Update();
        ASSERT_LE(rig.LoadFull().GetSeverity(), 1) << model;
        auto* control = dynamic_cast<TRcDigitizerCntrlLikeKX858*>(rig.board->GetDigCntrl(0));
        ASSERT_NE(control, nullptr) << model;
        ASSERT_TRUE(control->GetTor866Nb1()->GetUseDPort()) << model << ": the external memory";
        const TRcChanDesc& channel = *rig.board->GetDigChanDesc(0);
        const TRcChanConf conf;
        std::vector<uint64_t> buffer(512);
        TRcReadDataTimer timer;
        struct Case
        {
            const char* name;
            std::function<DDrStatus()> read;
        };
        const Case cases[] = {
            {"an array",
             [&] {
                 int8_t* start = nullptr;
                 return rig.board->ReadArray(0, 0, channel, conf, 0, 0, 256, 8, buffer.data(), 0, &start,
                                             nullptr);
             }},
            {"a sequence",
             [&] { return rig.board->ReadSequence(0, 0, channel, 0, 64, buffer.data(), timer); }},
        };
        for (const Case& c : cases) {
            rig.sim->Take();
            ASSERT_EQ(c.read().GetCode(), VI_SUCCESS) << model << ", " << c.name;
            const std::map<uint32_t, std::string> ended = LastPortSettings(rig.sim->Take());
            ASSERT_FALSE(ended.empty()) << model << ", " << c.name;
            for (const auto& [address, word] : ended) {
                ASSERT_EQ(word, "00001236") << model << ", " << c.name << ": idle at the end";
            }
            const long failures = failing_allocations::EachAllocationFailing(
                [&] { c.read(); },
                [&](long number) {
                    for (const auto& [address, word] : LastPortSettings(rig.sim->Take())) {
                        EXPECT_EQ(word, "00001236") << model << ", " << c.name << ", allocation " << number
                                                    << ": the controller at 0x" << std::hex << address;
                    }
                });
            EXPECT_GT(failures, 0) << model << ", " << c.name;
        }
    }
}

} // namespace kx858_board

// Each converter's table goes into the digitizer its channel configuration
// lists for it (one TOR866 per converter on a KX858), once: a second full
// load leaves the tables the controllers hold.
TEST(TRcBoardKX858, LookUpTablesReachEachListedDigitizerOnce)
{
    // The look-up ports (address 0x48, data 0x4C) of the four TOR866s.
    const auto lookUpPorts = [](const std::vector<std::string>& trace) {
        std::vector<std::string> ports;
        for (const std::string& line : trace) {
            const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16));
            if (line.rfind("W ", 0) == 0 && address >= 0x1000 && address < 0x1400 &&
                ((address & 0xFF) == 0x48 || (address & 0xFF) == 0x4C)) {
                ports.push_back(line.substr(2, 4));
            }
        }
        return ports;
    };
    TestKX858BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.sim->Take();
    ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
    std::vector<std::string> ports = lookUpPorts(rig.sim->Take());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    EXPECT_EQ(ports,
              (std::vector<std::string>{"1048", "104C", "1248", "124C", "1148", "114C", "1348", "134C"}));
    ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
    EXPECT_TRUE(lookUpPorts(rig.sim->Take()).empty()) << "a table was written again";
}
