// The GLT9066 board on the recording module: its composition from the
// descriptor, the refusals of counts past its parts, its initialisation and
// the register words its acquisition engines send, in their order.
#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrLogicDevFpgaA.h"
#include "DDrLogicDevId.h"
#include "GEnCaliber.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "TRcSupportCntrl.h"
#include "DDrFpgaFirmwareGltComm.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "DDrGeoMap.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevEEPROM_SPI_GLT.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "FailingAllocationsScope.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "SettingHold.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardReadPCI.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlLikeFRT1066.h"
#include "TRcChannelCntrlLikeFRT9566.h"
#include "TRcChannelCntrlLikeKV3066.h"
#include "TRcChannelCntrlSamplerVex.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlLikeFRT1066.h"
#include "TRcDigitizerCntrlLikeKV3966.h"
#include "TRcDigitizerCntrlSamplerVex.h"
#include "TRcFamilySb2.h"
#include "TRcInstrKX858.h"
#include "TRcInstrSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcQW1066LookUpTable.h"
#include "TRcTOR866.h"
#include "TRcTimebaseCntrlLikeGLT.h"
#include "TestCleanWithoutMemory.h"
#include "TestDeviceClosedAfterFailures.h"
#include "TestGlt9066BoardRig.h"
#include "TestGlt9066Module.h"
#include "TestSafetyKey.h"
#include "TestTor866PortWords.h"
#include "TestIniFile.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace glt9066_board_test {

using Writes = std::vector<TestGlt9066Module::Write>;

// A GLT9066 board of a model on the recording module (its descriptor
// changed by the build hook before the module opens), created as a single
// master (by the maker, when one is given), with the user setup of a
// one-module instrument and the family's board configuration.
class Glt9066Rig
{
public:
    using Build = std::function<void(TRcDesc& desc)>;

    using Maker =
        std::function<std::unique_ptr<TRcBoardGLT9066>(DDrDevice&, const UTlIniFile&, const DDrGeoMap&)>;

    explicit Glt9066Rig(const char* model, const Build& build = {}, int32_t visibility = 0,
                        const Maker& maker = {})
        : geoMap(ini)
    {
        TRcFamilySb2::Register();
        sim = std::make_unique<TestGlt9066Module>(
            DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName(model), DDrSimOptions(), ini);
        if (build) {
            build(dynamic_cast<TRcDesc&>(*sim->GetDDrDescP()));
        }
        sim->SetNoSleep(true);
        sim->Open();
        board = maker ? maker(*sim, ini, geoMap) : std::make_unique<TRcBoardGLT9066>(*sim, ini, geoMap);
        created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {visibility}, 1, -1);
        if (created.GetSeverity() > 2) {
            return;
        }
        conf = TRcInstrKX858::new_TRcBoardConf(board->GetTRcDesc(), ini, board->GetCalTdc(), setupList);
        TRcBoard* boards[] = {board.get()};
        setupStatus = TRcInstrSetup::Create(setupList, boards, 1, 0, conf.get(),
                                            UTlSetupBase::Visibility::Publish, setup);
    }
    Glt9066Rig(const Glt9066Rig&) = delete;
    Glt9066Rig& operator=(const Glt9066Rig&) = delete;
    ~Glt9066Rig()
    {
        setup.reset();
        conf.reset();
        board->Clean();
        board.reset();
        sim.reset();
        DDrIOInterface::Delete(false);
    }

    DDrStatus Update()
    {
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        return setup->Update(false, false, true, apply);
    }

    // The writes to an address since the last take.
    size_t WritesTo(uint32_t address)
    {
        size_t count = 0;
        for (const TestGlt9066Module::Write& write : Take()) {
            count += write.address == address ? 1 : 0;
        }
        return count;
    }

    // The writes since the last take.
    Writes Take()
    {
        Writes writes = sim->Writes();
        sim->ClearRecords();
        return writes;
    }

    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestGlt9066Module> sim;
    std::unique_ptr<TRcBoardGLT9066> board;
    DDrStatus created;
    std::unique_ptr<TRcBoardConfA> conf;
    DDrStatus setupStatus;
    std::unique_ptr<TRcInstrSetup> setup;
};

template <class Part, class Base> bool Is(Base* part)
{
    return dynamic_cast<Part*>(part) != nullptr;
}

struct CompositionCase
{
    const char* model;
    int32_t channels;
    // Per channel control, the class test.
    bool (*channel)(TRcChannelCntrlA*);
    bool (*digitizer)(TRcDigitizerCntrlA*);
    bool hasEeprom;
    bool hasFlash;
};

TEST(TRcBoardGLT9066Composition, PartsFollowTheModel)
{
    const CompositionCase cases[] = {
        {"FRT3066", 2, &Is<TRcChannelCntrlLikeKV3066, TRcChannelCntrlA>,
         &Is<TRcDigitizerCntrlLikeKV3966, TRcDigitizerCntrlA>, true, true},
        {"FRT1066", 4, &Is<TRcChannelCntrlLikeFRT1066, TRcChannelCntrlA>,
         &Is<TRcDigitizerCntrlLikeFRT1066, TRcDigitizerCntrlA>, true, true},
        {"FRT9566", 8, &Is<TRcChannelCntrlLikeFRT9566, TRcChannelCntrlA>,
         &Is<TRcDigitizerCntrlLikeFRT1066, TRcDigitizerCntrlA>, true, true},
        {"QNT8677", 1, &Is<TRcChannelCntrlSamplerVex, TRcChannelCntrlA>,
         &Is<TRcDigitizerCntrlSamplerVex, TRcDigitizerCntrlA>, false, true},
    };
    for (const CompositionCase& c : cases) {
        SCOPED_TRACE(c.model);
        Glt9066Rig rig(c.model);
        ASSERT_LE(rig.created.GetSeverity(), 1) << std::hex << rig.created.GetCode();
        const TRcDesc& desc = rig.board->GetTRcDesc();
        EXPECT_EQ(desc.GetNbrOfDigChannels(), c.channels);
        for (int32_t index = 0; index < c.channels; ++index) {
            EXPECT_TRUE(c.channel(rig.board->GetChannelCntrl(index))) << "channel " << index;
        }
        EXPECT_EQ(rig.board->GetChannelCntrl(c.channels), nullptr);
        for (int32_t index = 0; index < desc.GetNbrOfDigitizers(); ++index) {
            EXPECT_TRUE(c.digitizer(rig.board->GetDigCntrl(index))) << "digitizer " << index;
        }
        EXPECT_NE(dynamic_cast<TRcTimebaseCntrlLikeGLT*>(rig.board->GetTimebaseCntrl()), nullptr);
        EXPECT_EQ(rig.board->GetAdditionalEeprom() != nullptr, c.hasEeprom);
        EXPECT_EQ(rig.board->GetFpgaFlash() != nullptr, c.hasFlash);
        EXPECT_EQ(rig.board->GetDataFlash() != nullptr, c.hasFlash);
        EXPECT_NE(rig.board->GetFirmwareProcP(), nullptr);
        EXPECT_NE(rig.board->GetFirmwareCommP(), nullptr);
        EXPECT_NE(rig.board->GetMezzIOCntrl(), nullptr);
        EXPECT_NE(rig.board->GetMeasures(), nullptr);
        EXPECT_FALSE(rig.board->IsZKBUSCompatibleWith(rig.board.get()));
        EXPECT_EQ(rig.board->GetDcmMode(), 0u);
    }
}

TEST(TRcBoardGLT9066Composition, FRT1066DigitizersShareTheMemoryControllerOfTheirHalf)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    auto* d0 = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(rig.board->GetDigCntrl(0));
    auto* d1 = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(rig.board->GetDigCntrl(1));
    auto* d2 = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(rig.board->GetDigCntrl(2));
    auto* d3 = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(rig.board->GetDigCntrl(3));
    ASSERT_TRUE(d0 && d1 && d2 && d3);
    EXPECT_NE(d0->GetTor(), nullptr);
    EXPECT_EQ(d1->GetTor(), d0->GetTor());
    EXPECT_NE(d2->GetTor(), d0->GetTor());
    EXPECT_EQ(d3->GetTor(), d2->GetTor());
}

TEST(TRcBoardGLT9066Composition, HiddenBoardHasNoMeasuresNorCalibrator)
{
    Glt9066Rig rig("FRT3066", {}, 1);
    ASSERT_LE(rig.created.GetSeverity(), 1);
    EXPECT_EQ(rig.board->GetMeasures(), nullptr);
    EXPECT_EQ(rig.board->GetCalibrator(), nullptr);
}

TEST(TRcBoardGLT9066Composition, TimebaseTypeWithoutControlLeavesTheBoardWithoutOne)
{
    Glt9066Rig rig("FRT3066", [](TRcDesc& desc) { desc.SetNamed("tbType", 11); });
    ASSERT_LE(rig.created.GetSeverity(), 1);
    EXPECT_EQ(rig.board->GetTimebaseCntrl(), nullptr);
    EXPECT_DOUBLE_EQ(rig.board->GetTDCTimePerBin(1e9), 0.0);
    TRcAcqSetup& acq = rig.setup->GetAcqSetup();
    rig.sim->ClearRecords();
    bool running = true;
    const std::vector<int32_t> codes = {
        rig.board->LoadFullStart().GetCode(),
        rig.board->LoadPartialAndStart(acq).GetCode(),
        rig.board->AcqForceTrigger(acq, 0, 0, 0).GetCode(),
        rig.board->AcqStop().GetCode(),
        rig.board->AcqRunning(&running).GetCode(),
        rig.board->Reset(*rig.setup, 2).GetCode(),
    };
    for (const int32_t code : codes) {
        EXPECT_EQ(code, MORVANE_ERROR_NOT_SUPPORTED);
    }
    EXPECT_TRUE(rig.sim->Writes().empty());
}

// The readers the family enters, each a plain PCI reader the test tells
// apart by the kind it was made for.
struct EnteredReaders
{
    static std::vector<TRcBoardGLT9066::ReaderKind>& Kinds()
    {
        static std::vector<TRcBoardGLT9066::ReaderKind> kinds;
        return kinds;
    }
    static std::vector<TRcBoardRead*>& Made()
    {
        static std::vector<TRcBoardRead*> made;
        return made;
    }
    static std::unique_ptr<TRcBoardRead> Make(TRcBoardGLT9066::ReaderKind kind, TRcBoardGLT9066& board,
                                              TRcDigitizerCntrlA* digitizer)
    {
        auto reader = std::make_unique<TRcBoardReadPCI>(&board.GetDevice(), &board, &board.GetTRcDesc(),
                                                        digitizer, *board.GetAttrList(), board.GetIniFile());
        Kinds().push_back(kind);
        Made().push_back(reader.get());
        return reader;
    }
};

TEST(TRcBoardGLT9066Composition, ReaderFollowsTheSavedAcquisitionMode)
{
    EnteredReaders::Kinds().clear();
    EnteredReaders::Made().clear();
    const SettingHold maker(&TRcBoardGLT9066::SetReaderMaker, &EnteredReaders::Make);
    {
        Glt9066Rig rig("FRT1066");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        ASSERT_EQ(EnteredReaders::Kinds(),
                  (std::vector<TRcBoardGLT9066::ReaderKind>{TRcBoardGLT9066::ReaderKind::QW1066Fifo,
                                                            TRcBoardGLT9066::ReaderKind::QW1066Tor}));
        TRcBoardRead* fifo = EnteredReaders::Made()[0];
        TRcBoardRead* tor = EnteredReaders::Made()[1];
        const auto readerAt = [&](int32_t mode) {
            EXPECT_EQ(rig.setupList.SetAttrLong(0, "mode", mode, false).GetCode(), 0);
            rig.Update();
            rig.setup->SaveSetup();
            return rig.board->GetBoardReadP(&rig.setup->GetAcqSetup());
        };
        EXPECT_EQ(readerAt(11), fifo);
        EXPECT_EQ(readerAt(0), tor)
            << "the QW1066 combination reads its digitizer mode through the controllers";
    }
    // No maker at all: the library enters its own when it is loaded.
    TRcBoardGLT9066::SetReaderMaker(nullptr);
    {
        Glt9066Rig plain("FRT1066");
        ASSERT_LE(plain.created.GetSeverity(), 1);
        EXPECT_NE(plain.board->GetBoardReadP(nullptr), nullptr) << "the PCI reader is always made";
        EXPECT_EQ(plain.board->GetBoardReadP(&plain.setup->GetAcqSetup()), nullptr)
            << "a fresh setup is in mode 0 on the QW1066 combination";
        const auto readerAt = [&](int32_t mode) {
            EXPECT_EQ(plain.setupList.SetAttrLong(0, "mode", mode, false).GetCode(), 0);
            plain.Update();
            plain.setup->SaveSetup();
            return plain.board->GetBoardReadP(&plain.setup->GetAcqSetup());
        };
        EXPECT_EQ(readerAt(11), nullptr) << "without entered readers the QW1066 modes have none";
        EXPECT_EQ(readerAt(0), nullptr) << "nor the QW1066 combination";
    }
}

// The device's DMA limit and transfer size of a VISA-capable interface on
// the simulated bus; DMA turned off is no DMA at all.
TEST(TRcBoardGLT9066Composition, DmaPermissionOfAVisaCapableInterface)
{
    struct Case
    {
        int32_t interface;
        bool dmaOff;
        DDrDevice::DMALimitType limit;
        DDrDevice::DMATransferSize size;
    };
    const Case cases[] = {
        {5, false, DDrDevice::DMAFrom2WordsSetBridge, 1},
        {5, true, DDrDevice::DMANever, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interface " << c.interface << " off " << c.dmaOff);
        Glt9066Rig rig("FRT3066", [&](TRcDesc& desc) { desc.SetNamed("iFaceType", c.interface); });
        ASSERT_LE(rig.created.GetSeverity(), 1);
        rig.board->SetDMAPermission(c.dmaOff);
        DDrDevice::DMALimitType limit = DDrDevice::DMAAlways;
        DDrDevice::DMATransferSize size = 0;
        rig.sim->GetDMAPermission(&limit, &size);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(size, c.size);
    }
}

// Counts past the board's eight channel controls are refused before any
// part is made.
TEST(TRcBoardGLT9066Composition, CountsPastThePartsAreRefused)
{
    Glt9066Rig rig("FRT1066", [](TRcDesc& desc) { desc.SetNamed("nbrDigChan", 9); });
    EXPECT_EQ(rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE);
    EXPECT_EQ(rig.board->GetChannelCntrl(0), nullptr);
    EXPECT_EQ(rig.board->GetDigCntrl(0), nullptr);
    EXPECT_EQ(rig.board->GetSupportCntrl(), nullptr);
}

// A clean while every allocation fails, as a creation that ran out of
// memory once its timebase was made cleans its board, gives the parts back
// although the power-down finds no memory for its list: left in place, they
// kept their attributes in the instrument's list, which goes before the
// board, and the board read as created, so its next creation answered
// success at once.
TEST(TRcBoardGLT9066Composition, ACleanThatFindsNoMemoryToPowerDownGivesThePartsBack)
{
    Glt9066Rig rig("FRT9566");
    ASSERT_LT(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_NE(nullptr, rig.board->GetTimebaseCntrl());
    // The setup and the configuration reach into the board's parts.
    rig.setup.reset();
    rig.conf.reset();
    const std::optional<DDrStatus> cleaned = TestCleanWithoutMemory(*rig.board);
    EXPECT_TRUE(failing_allocations::failed);
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(MORVANE_ERROR_OUT_OF_MEMORY, cleaned->GetCode());
    EXPECT_EQ(DDrBoard::NotCreated, rig.board->GetStatus());
    EXPECT_EQ(nullptr, rig.board->GetTimebaseCntrl());
    EXPECT_EQ(nullptr, rig.board->GetChannelCntrl(0));
    EXPECT_EQ(nullptr, rig.board->GetSupportCntrl());
}

// No ADC per channel and a single channel (half count 0) count as 1: the
// board is made without a division by zero.
TEST(TRcBoardGLT9066Composition, ZeroAdcsAndHalfCountCountAsOne)
{
    {
        Glt9066Rig none("FRT1066", [](TRcDesc& desc) { desc.SetNamed("nADCsCh", 0); });
        EXPECT_LE(none.created.GetSeverity(), 1);
    }
    Glt9066Rig single("FRT1066", [](TRcDesc& desc) { desc.SetNamed("nbrDigChan", 1); });
    ASSERT_LE(single.created.GetSeverity(), 1);
    auto* only = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(single.board->GetDigCntrl(0));
    ASSERT_NE(only, nullptr);
    EXPECT_NE(only->GetTor(), nullptr);
}

// The device's initialisation word's status is the creation's.
TEST(TRcBoardGLT9066Composition, DeviceInitialisationFailureIsReported)
{
    TestIniFile ini;
    DDrGeoMap geoMap(ini);
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    TRcFamilySb2::Register();
    TestGlt9066Module sim(DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName("FRT3066"),
                          DDrSimOptions(), ini);
    sim.SetNoSleep(true);
    sim.Open();
    sim.FailRequests(IOCTL_INIT, MORVANE_ERROR_IO_WRITE);
    TRcBoardGLT9066 board(sim, ini, geoMap);
    const DDrStatus created = board.Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
    EXPECT_EQ(created.GetCode(), MORVANE_ERROR_IO_WRITE);
    board.Clean();
    DDrIOInterface::Delete(false);
}

TEST(TRcBoardGLT9066Composition, SetupsAreMadeOverTheBoard)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    EXPECT_EQ(rig.setupStatus.GetCode(), 0);
    ASSERT_NE(rig.setup, nullptr);
    EXPECT_NE(rig.setup->GetMezzIOSetup(rig.board->GetBoardId()), nullptr);
    EXPECT_LE(rig.Update().GetSeverity(), 1);
}

// ---- acquisition loading and control

using Action = std::function<DDrStatus(Glt9066Rig& rig)>;

// The writes of an action on a fresh, updated board of the model; the
// action's status must not be an error.
Writes Record(const char* model, const Action& action, const std::function<void(Glt9066Rig&)>& prepare = {})
{
    Glt9066Rig rig(model);
    EXPECT_LE(rig.created.GetSeverity(), 1);
    if (prepare) {
        prepare(rig);
    }
    EXPECT_LE(rig.Update().GetSeverity(), 1);
    rig.Take();
    const DDrStatus status = action(rig);
    EXPECT_LE(status.GetSeverity(), 1) << std::hex << status.GetCode();
    return rig.Take();
}

DDrStatus LoadFull(Glt9066Rig& rig)
{
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
    const DDrStatus status =
        rig.board->LoadFull(rig.setup.get(), rig.conf.get(), &settling, nullptr, &afterLoad);
    EXPECT_EQ(afterLoad, TRcBoard::AfterLoadStart);
    return status;
}

DDrStatus RunList(Glt9066Rig& rig, const std::function<void(HW_ListExec&)>& fill)
{
    HW_ListExec list("expected");
    fill(list);
    return list.Execute(*rig.sim);
}

TEST(TRcBoardGLT9066Acquisition, FullLoadSucceedsOnEveryModelAndSetsTheClockManagers)
{
    for (const char* model : {"FRT3066", "FRT1066", "FRT9566", "QNT8677"}) {
        SCOPED_TRACE(model);
        Glt9066Rig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        ASSERT_LE(rig.Update().GetSeverity(), 1);
        EXPECT_LE(LoadFull(rig).GetSeverity(), 1);
        EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
        EXPECT_FALSE(rig.sim->Writes().empty());
    }
}

// Each engine's operations send the firmware's words and the board's
// common load in the order of the engine.
TEST(TRcBoardGLT9066Acquisition, EnginesSendTheirWordsInOrder)
{
    struct Case
    {
        const char* name;
        const char* model;
        Action engine;
        Action expected;
    };
    const Case cases[] = {
        {"DDR2 full load", "FRT3066",
         [](Glt9066Rig& rig) {
             DDrSettlingTime settling;
             return rig.board->FpgaDDr2LoadFull(rig.setup.get(), rig.conf.get(), &settling, nullptr);
         },
         [](Glt9066Rig& rig) {
             DDrStatus status = RunList(rig, [&](HW_ListExec& list) {
                 rig.board->GetFirmwareProcP()->FpgaDDr2Load(list);
                 rig.board->GetFirmwareCommP()->FpgaDDr2Load(list);
             });
             status.KeepWorse(LoadFull(rig));
             return status;
         }},
        {"DDR2 partial load", "FRT3066",
         [](Glt9066Rig& rig) { return rig.board->FpgaDDr2LoadPartialAndStart(rig.setup->GetAcqSetup()); },
         [](Glt9066Rig& rig) {
             DDrStatus status = RunList(rig, [&](HW_ListExec& list) {
                 rig.board->GetFirmwareProcP()->FpgaDDr2Load(list);
                 rig.board->GetFirmwareCommP()->FpgaDDr2Load(list);
             });
             status.KeepWorse(rig.board->LoadPartialAndStart(rig.setup->GetAcqSetup()));
             return status;
         }},
        {"DDR2 stop", "FRT3066", [](Glt9066Rig& rig) { return rig.board->FpgaDDr2Stop(); },
         [](Glt9066Rig& rig) {
             for (int32_t index = 0; index < rig.board->GetTRcDesc().GetNbrOfDigitizers(); ++index) {
                 rig.board->GetDigCntrl(index)->EndDataReadout();
             }
             return RunList(rig, [&](HW_ListExec& list) {
                 rig.board->GetFirmwareProcP()->FpgaDDr2Stop(list);
                 rig.board->GetFirmwareCommP()->FpgaDDr2Stop(list);
             });
         }},
        {"internal full load", "FRT3066",
         [](Glt9066Rig& rig) {
             DDrSettlingTime settling;
             return rig.board->FpgaIntLoadFull(rig.setup.get(), rig.conf.get(), &settling, nullptr);
         },
         [](Glt9066Rig& rig) {
             DDrStatus status = rig.board->GetFirmwareProcP()->FpgaIntLoadFull();
             status.KeepWorse(LoadFull(rig));
             return status;
         }},
        {"internal partial load", "FRT3066",
         [](Glt9066Rig& rig) { return rig.board->FpgaIntLoadPartialAndStart(rig.setup->GetAcqSetup()); },
         [](Glt9066Rig& rig) {
             DDrStatus status = rig.board->GetFirmwareProcP()->FpgaIntLoadPartialAndStart();
             status.KeepWorse(rig.board->LoadPartialAndStart(rig.setup->GetAcqSetup()));
             return status;
         }},
        {"internal forced trigger", "FRT3066",
         [](Glt9066Rig& rig) { return rig.board->FpgaIntForceTrig(rig.setup->GetAcqSetup(), 0, 0, 0); },
         [](Glt9066Rig& rig) {
             DDrStatus status = rig.board->GetFirmwareProcP()->FpgaIntForceTrig();
             status.KeepWorse(rig.board->AcqForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0));
             return status;
         }},
        {"full start", "FRT3066", [](Glt9066Rig& rig) { return rig.board->FpgaLoadFullStart(); },
         [](Glt9066Rig& rig) {
             DDrStatus status = rig.board->GetFirmwareProcP()->FpgaLoadFullStart();
             status.KeepWorse(rig.board->LoadFullStart());
             return status;
         }},
        {"QW1066 full load", "FRT1066",
         [](Glt9066Rig& rig) {
             DDrSettlingTime settling;
             return rig.board->QW1066LoadFull(rig.setup.get(), rig.conf.get(), &settling, nullptr);
         },
         [](Glt9066Rig& rig) {
             DDrStatus status = LoadFull(rig);
             status.KeepWorse(rig.board->GetFirmwareProcP()->QW1066LoadFull());
             status.KeepWorse(RunList(rig, [&](HW_ListExec& list) {
                 rig.board->GetChannelCntrl(0)->ConfFull(list, *rig.setup, *rig.conf);
             }));
             return status;
         }},
        {"QW1066 partial load", "FRT1066",
         [](Glt9066Rig& rig) { return rig.board->QW1066LoadPartialAndStart(rig.setup->GetAcqSetup()); },
         [](Glt9066Rig& rig) {
             DDrStatus status = rig.board->LoadPartialAndStart(rig.setup->GetAcqSetup());
             status.KeepWorse(rig.board->GetFirmwareProcP()->QW1066LoadFull());
             return status;
         }},
        {"QW1066 stop", "FRT1066", [](Glt9066Rig& rig) { return rig.board->QW1066Stop(); },
         [](Glt9066Rig& rig) { return rig.board->GetFirmwareProcP()->QW1066Stop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Writes engine = Record(c.model, c.engine);
        const Writes expected = Record(c.model, c.expected);
        EXPECT_FALSE(engine.empty());
        EXPECT_EQ(engine, expected);
    }
}

// Mode option 13 (continuous QW1066 FIFO): the forced trigger sends only
// the firmware's, the partial load only the firmware's reload.
TEST(TRcBoardGLT9066Acquisition, ContinuousQW1066SkipsTheBoardsPart)
{
    const auto continuous = [](Glt9066Rig& rig) {
        ASSERT_EQ(rig.setupList.SetAttrLong(0, "mode", 11, false).GetCode(), 0);
        rig.Update();
        ASSERT_EQ(rig.setupList.SetAttrLong(0, "modeOption", 13, false).GetCode(), 0);
        rig.Update();
        rig.setup->SaveSetup();
        ASSERT_EQ(rig.setup->GetAcqSetup().GetAcqModeFlags(UTlVar::Status::Saved), 13);
    };
    const Writes trig = Record(
        "FRT1066",
        [](Glt9066Rig& rig) { return rig.board->QW1066ForceTrig(rig.setup->GetAcqSetup(), 0, 0, 0); },
        continuous);
    const Writes firmwareTrig = Record(
        "FRT1066", [](Glt9066Rig& rig) { return rig.board->GetFirmwareProcP()->QW1066ForceTrig(); },
        continuous);
    EXPECT_EQ(trig, firmwareTrig);
    const Writes partial = Record(
        "FRT1066",
        [](Glt9066Rig& rig) { return rig.board->QW1066LoadPartialAndStart(rig.setup->GetAcqSetup()); },
        continuous);
    const Writes firmwarePartial = Record(
        "FRT1066", [](Glt9066Rig& rig) { return rig.board->GetFirmwareProcP()->QW1066LoadFull(); },
        continuous);
    EXPECT_EQ(partial, firmwarePartial);
    const Writes normalPartial = Record("FRT1066", [](Glt9066Rig& rig) {
        return rig.board->QW1066LoadPartialAndStart(rig.setup->GetAcqSetup());
    });
    EXPECT_GT(normalPartial.size(), partial.size());
}

// A forced trigger of type 0 without start on trigger sets every
// digitizer's bit and loads "ForcedTrigger"; with a type it goes through
// the timebase alone.
TEST(TRcBoardGLT9066Acquisition, ForcedTriggerByType)
{
    const Writes software = Record("FRT3066", [](Glt9066Rig& rig) {
        return rig.board->AcqForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0);
    });
    const Writes hardware = Record("FRT3066", [](Glt9066Rig& rig) {
        return rig.board->AcqForceTrigger(rig.setup->GetAcqSetup(), 1, 0, 0);
    });
    const Writes timebase = Record(
        "FRT3066", [](Glt9066Rig& rig) { return rig.board->GetTimebaseCntrl()->ForceTriggerHWLike(0); });
    EXPECT_EQ(hardware, timebase);
    EXPECT_NE(software, hardware);
}

TEST(TRcBoardGLT9066Acquisition, SameMezzanineClockReconfiguresNothingMore)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_LE(rig.Update().GetSeverity(), 1);
    rig.Take();
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    const Writes first = rig.Take();
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    const Writes second = rig.Take();
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    EXPECT_EQ(rig.Take(), second) << "the same clock changes nothing more";
    EXPECT_LT(second.size(), first.size());
}

// A full load, then the mezzanine's clock set in the normal mode; the
// writes of a change that changes nothing come back.
void SettleTheMezzanineClock(Glt9066Rig& rig, Writes& unchanged)
{
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_LE(rig.Update().GetSeverity(), 1);
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    ASSERT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
    rig.Take();
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    unchanged = rig.Take();
}

// The FPGAs' clock managers set in another mode than the mezzanine's clock
// asks for (as a generator's setup or a reset sets them) are set again by
// the next change of that clock, though the clock itself did not change.
TEST(TRcBoardGLT9066Acquisition, ClockManagersSetElsewhereAreSetAgainForTheMezzanineClock)
{
    Glt9066Rig rig("FRT3066");
    Writes unchanged;
    SettleTheMezzanineClock(rig, unchanged);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    HW_ListExec list("elsewhere");
    ASSERT_LE(rig.board->InitFPGAs(list, TRcBoardGLT9066::DcmMezzIOClock).GetSeverity(), 1);
    ASSERT_LE(list.Execute(*rig.sim).GetSeverity(), 1);
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmMezzIOClock);
    rig.Take();
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    EXPECT_GT(rig.Take().size(), unchanged.size()) << "the clock managers are set for the mezzanine again";
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    EXPECT_EQ(rig.Take(), unchanged);
}

// The D-port words of the memory controllers' readouts, read when a
// controller is made, are one set for the whole process: a board made from
// them sets them for the boards made after it.
void SetPortWords(int32_t read, int32_t flush, int32_t idle)
{
    const TestGlt9066BoardRig<> words("FRT3066", true, TestTor866PortWords(read, flush, idle));
}

// The rig's board loaded in the FPGA DDR2 mode, whose stop ends the memory
// controllers' readouts.
void LoadInFpgaDDr2(Glt9066Rig& rig)
{
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_EQ(rig.setupList.SetAttrLong(0, "mode", TRcDescBoardA::AcqFpgaDDr2, false).GetCode(), 0);
    ASSERT_LE(rig.Update().GetSeverity(), 1);
    DDrSettlingTime settling;
    ASSERT_LE(rig.board->FpgaDDr2LoadFull(rig.setup.get(), rig.conf.get(), &settling, nullptr).GetSeverity(),
              1);
}

// Whether a write goes to a memory controller's D-Port Setting register.
bool ToDPortSetting(const TestGlt9066Module::Write& write)
{
    return write.address >= 0x1000 && write.address < 0x1800 &&
           (write.address & 0xFF) == TRcTOR866::DPortSetting;
}

// A DDR2 stop that runs out of memory part way, while it ends the readout
// of a memory controller, still ends it on the others: left, a
// controller's data stayed unflushed and its port off idle.
TEST(TRcBoardGLT9066Acquisition, ADDr2StopThatRunsOutOfMemoryEndsTheReadoutOnEveryController)
{
    SetPortWords(0x1234, 0x1235, 0x1236);
    struct ZeroWordsAfterwards
    {
        ~ZeroWordsAfterwards() { SetPortWords(0, 0, 0); }
    } zeroWordsAfterwards;
    Glt9066Rig rig("FRT3066");
    LoadInFpgaDDr2(rig);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // The last word each memory controller's D-Port Setting register was
    // written with since the last take, by register address.
    const auto lastWords = [&] {
        std::map<uint32_t, uint32_t> last;
        for (const TestGlt9066Module::Write& write : rig.Take()) {
            if (ToDPortSetting(write)) {
                last[write.address] = write.value;
            }
        }
        return last;
    };
    lastWords();
    ASSERT_LE(rig.board->FpgaDDr2Stop().GetSeverity(), 1);
    const std::map<uint32_t, uint32_t> ended = lastWords();
    ASSERT_EQ(ended.size(), 2u) << "both memory controllers";
    for (const auto& [address, word] : ended) {
        ASSERT_EQ(word, 0x1236u) << "idle at the end";
    }
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.board->FpgaDDr2Stop(); },
        [&](long number) { EXPECT_EQ(lastWords(), ended) << "allocation " << number; });
    EXPECT_GT(failures, 0);
}

// A DDR2 stop that runs out of memory while it ends a memory controller's
// readout still closes the high-speed link to the DDR2 after the ends: left
// open, the link kept the DDR2's user port.
TEST(TRcBoardGLT9066Acquisition, ADDr2StopThatRunsOutOfMemoryInAControllersEndStillClosesTheLink)
{
    Glt9066Rig rig("FRT3066");
    LoadInFpgaDDr2(rig);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const auto link = static_cast<uint32_t>(
        rig.board->GetFirmwareCommP()->GetRegP(DDrFpgaFirmwareGltComm::HsdlToDDr2)->GetAddress());
    // What a stop wrote since the last take: the memory controllers' D-Port
    // Setting words, in order, and whether it closed the link.
    struct Stop
    {
        std::vector<std::pair<uint32_t, uint32_t>> ends;
        bool closed = false;
    };
    const auto taken = [&] {
        Stop stop;
        for (const TestGlt9066Module::Write& write : rig.Take()) {
            if (ToDPortSetting(write)) {
                stop.ends.emplace_back(write.address, write.value);
            }
            stop.closed = stop.closed || (write.address == link && write.value == 0);
        }
        return stop;
    };
    taken();
    ASSERT_LE(rig.board->FpgaDDr2Stop().GetSeverity(), 1);
    const Stop whole = taken();
    ASSERT_TRUE(whole.closed);
    long cutEnds = 0;
    failing_allocations::EachAllocationFailing([&] { rig.board->FpgaDDr2Stop(); },
                                               [&](long number) {
                                                   const Stop stop = taken();
                                                   if (stop.ends != whole.ends) {
                                                       ++cutEnds;
                                                       EXPECT_TRUE(stop.closed) << "allocation " << number;
                                                   }
                                               });
    EXPECT_GT(cutEnds, 0);
}

// A change of the mezzanine's clock that runs out of memory, whichever of
// its allocations fails, may leave the FPGAs reset without their clock
// managers set or the memory configured: the next change sets them all
// again, as after one the module refused, though it asks for the mode the
// cut change was setting.
TEST(TRcBoardGLT9066Acquisition, AClockChangeThatRunsOutOfMemoryHasTheNextSetTheClockManagersAgain)
{
    Glt9066Rig rig("FRT3066");
    Writes unchanged;
    SettleTheMezzanineClock(rig, unchanged);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // The managers set in another mode, so that the change sets them.
    const auto setElsewhere = [&] {
        HW_ListExec list("elsewhere");
        ASSERT_LE(rig.board->InitFPGAs(list, TRcBoardGLT9066::DcmMezzIOClock).GetSeverity(), 1);
        ASSERT_LE(list.Execute(*rig.sim).GetSeverity(), 1);
        rig.Take();
    };
    setElsewhere();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.board->MezzIOGenChange(rig.setup.get()); },
        [&](long number) {
            rig.Take();
            ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
            EXPECT_GT(rig.Take().size(), unchanged.size()) << "allocation " << number;
            EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal) << "allocation " << number;
            setElsewhere();
        });
    EXPECT_GT(failures, 3);
}

// A call of the logic-device function that clears or programs an FPGA by
// hand.
struct HandCall
{
    const char* what;
    DDrLogicDevId id;
    int32_t mode;
};

std::vector<HandCall> HandCalls()
{
    return {
        {"clear of every FPGA", DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0), 1},
        {"clear of the first FPGA", DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 1, 0), 1},
        {"program from a flash configuration", DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 3), 0},
    };
}

// An FPGA loaded or cleared by hand through the logic-device call comes up
// with its clock managers unset: the next change of the mezzanine's clock
// sets them again though it asks for the mode they ran in before.
TEST(TRcBoardGLT9066Acquisition, ClockManagersAreSetAgainAfterTheFpgaWasLoadedOrClearedByHand)
{
    for (const HandCall& call : HandCalls()) {
        Glt9066Rig rig("FRT3066");
        Writes unchanged;
        SettleTheMezzanineClock(rig, unchanged);
        ASSERT_FALSE(testing::Test::HasFatalFailure());

        rig.board->ConfigLogicDevice(call.id, nullptr, call.mode);
        EXPECT_EQ(rig.board->GetDcmMode(), 0u) << call.what;
        rig.Take();
        ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
        EXPECT_GT(rig.Take().size(), unchanged.size()) << call.what << ": the clock managers are set again";
        EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal) << call.what;
    }
}

// A load, clear or program of an FPGA by hand that runs out of memory,
// whichever of its allocations fails, may have left the FPGA with its clock
// managers unset: the next change of the mezzanine's clock sets them again,
// as after a call that ends.
TEST(TRcBoardGLT9066Acquisition, ClockManagersAreSetAgainAfterAHandCallThatRanOutOfMemory)
{
    for (const HandCall& call : HandCalls()) {
        Glt9066Rig rig("FRT3066");
        Writes unchanged;
        SettleTheMezzanineClock(rig, unchanged);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { rig.board->ConfigLogicDevice(call.id, nullptr, call.mode); },
            [&](long number) {
                rig.Take();
                ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
                EXPECT_GT(rig.Take().size(), unchanged.size()) << call.what << ", allocation " << number;
            });
        EXPECT_GT(failures, 0) << call.what;
    }
}

// Setting the firmware folder touches no FPGA: the clock managers keep
// their mode.
TEST(TRcBoardGLT9066Acquisition, SettingTheFirmwareFolderKeepsTheClockManagers)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_LE(rig.Update().GetSeverity(), 1);
    ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
    rig.board->ConfigLogicDevice(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0), "/tmp", 2);
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
}

TEST(TRcBoardGLT9066Acquisition, LockFollowsTheDigitizerOnASimulatedDevice)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    EXPECT_LE(rig.board->AcqLock().GetSeverity(), 1);
    EXPECT_TRUE(rig.board->AcqIsLocked());
    EXPECT_LE(rig.board->AcqUnlock().GetSeverity(), 1);
    EXPECT_FALSE(rig.board->AcqIsLocked());
}

TEST(TRcBoardGLT9066Acquisition, WaitKeepsTheWaitsError)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.sim->ScriptWaits(0);
    EXPECT_EQ(rig.board->WaitForAcquisitionEnd(rig.setup->GetAcqSetup(), 10).GetCode(), 0);
    rig.sim->FailRequests(IOCTL_ACQEND_WAITFOR, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.board->WaitForAcquisitionEnd(rig.setup->GetAcqSetup(), 10).GetCode(),
              MORVANE_ERROR_IO_READ);
}

// The wait's state word: an interrupt that failed (every bit set) is a read
// error, the time-out bit a time-out, whatever else the word holds.
TEST(TRcBoardGLT9066Acquisition, WaitStateWordsMapToStatuses)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    const std::pair<uint32_t, int32_t> rows[] = {{1, 0},
                                                 {0xFFFFFFFF, MORVANE_ERROR_IO_READ},
                                                 {0x8000, MORVANE_ERROR_ACQ_TIMEOUT},
                                                 {0x8001, MORVANE_ERROR_ACQ_TIMEOUT},
                                                 {0x7FFF, 0}};
    for (const auto& [word, code] : rows) {
        rig.sim->ScriptWaits(0);
        rig.sim->ScriptEndWord(word);
        EXPECT_EQ(rig.board->WaitForAcquisitionEnd(rig.setup->GetAcqSetup(), 10).GetCode(), code)
            << std::hex << word;
    }
}

// A look-up table whose write failed stays to be loaded: the next
// preparation writes it again.
TEST(TRcBoardGLT9066Acquisition, LookUpTableIsMarkedLoadedOnlyAfterAGoodWrite)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    ASSERT_LE(rig.Update().GetSeverity(), 1);
    DDrLogicDevEEPROM_SPI_GLT* eeprom = rig.board->GetAdditionalEeprom();
    ASSERT_NE(eeprom, nullptr);
    ASSERT_NE(eeprom->GetQW1066LookUp(0), nullptr);
    ASSERT_FALSE(eeprom->GetQW1066LookUp(0)->IsLoaded());
    DDrSettlingTime settling;
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    EXPECT_GE(rig.board->AcqPrepareAll(settling, rig.setup.get(), rig.conf.get(), nullptr).GetSeverity(), 2);
    EXPECT_FALSE(eeprom->GetQW1066LookUp(0)->IsLoaded());
    rig.sim->FailRequests(IOCTL_READ_WRITE, 0);
    EXPECT_LE(rig.board->AcqPrepareAll(settling, rig.setup.get(), rig.conf.get(), nullptr).GetSeverity(), 1);
    EXPECT_TRUE(eeprom->GetQW1066LookUp(0)->IsLoaded());
}

// Every register list of a readout (the memory controllers' read pointers,
// the timebase's data-source word) must reach the module before its block
// read: one that failed leaves other data in the port, and the read fails
// although the block read itself succeeds. Each model's digitizer controls.
TEST(TRcBoardGLT9066Acquisition, AReadoutWhoseRegisterListFailedReportsIt)
{
    for (const char* model : {"FRT3066", "FRT1066", "QNT8677"}) {
        SCOPED_TRACE(model);
        Glt9066Rig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        ASSERT_LE(rig.Update().GetSeverity(), 1);
        ASSERT_LE(LoadFull(rig).GetSeverity(), 1);
        const TRcChanConf conf;
        std::vector<uint64_t> buffer(1024);
        const auto read = [&] {
            int8_t* start = nullptr;
            return rig.board
                ->ReadArray(0, 0, *rig.board->GetDigChanDesc(0), conf, 0, 0, 256, 8, buffer.data(), 0, &start,
                            nullptr)
                .GetCode();
        };
        rig.sim->ClearRecords();
        const uint32_t first = rig.sim->ListsSeen();
        ASSERT_EQ(read(), VI_SUCCESS);
        const uint32_t lists = rig.sim->ListsBeforeFirstRead() - first;
        ASSERT_EQ(rig.sim->Reads().size(), 1u) << "one block read";
        ASSERT_GE(lists, 2u) << "the read pointers and the data source";
        for (uint32_t failing = 0; failing < lists; ++failing) {
            rig.sim->FailList(rig.sim->ListsSeen() + failing);
            EXPECT_EQ(read(), MORVANE_ERROR_IO_WRITE) << "list " << failing;
        }
        rig.sim->FailList(std::nullopt);
        EXPECT_EQ(read(), VI_SUCCESS);
    }
}

// ---- initialisation and reset

TEST(TRcBoardGLT9066Init, InitialisationAndResetsOnASimulatedBoard)
{
    for (const char* model : {"FRT3066", "FRT1066"}) {
        SCOPED_TRACE(model);
        Glt9066Rig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        ASSERT_LE(rig.Update().GetSeverity(), 1);
        rig.Take();
        EXPECT_EQ(rig.board->Init_Child(*rig.setup, false).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND)
            << "without bit files the FPGA update finds none; that status stays";
        EXPECT_FALSE(rig.Take().empty());
        rig.Take();
        EXPECT_LE(rig.board->Reset(*rig.setup, 0).GetSeverity(), 1);
        const Writes plain = rig.Take();
        EXPECT_LE(rig.board->Reset(*rig.setup, 2).GetSeverity(), 1);
        const Writes ssr = rig.Take();
        EXPECT_GT(plain.size(), ssr.size()) << "a reset for a stopped SSR does not initialise the FPGAs";
        EXPECT_EQ(rig.board->GetDcmMode(), 0u) << "initialisation keeps the board's clock-manager mode";
    }
}

// A reset and a restore of the front-end values open a closed device for
// their work and close it again, also when one of their allocations finds
// no memory: left open, the module counts as one in use, which the
// automatic definition passes over.
TEST(TRcBoardGLT9066Init, AResetOrRestoreThatRunsOutOfMemoryClosesTheDeviceItOpened)
{
    for (const char* model : {"FRT3066", "FRT1066"}) {
        SCOPED_TRACE(model);
        Glt9066Rig rig(model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        TRcBoardGLT9066& board = *rig.board;
        ExpectTheDeviceClosedAfterEachFailure(
            board.GetDevice(),
            {{"reset", [&] { return board.Reset(*rig.setup, 0); }},
             {"restore", [&] { return board.RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM(); }}});
    }
}

// A reset, whichever of its allocations fails, may have left the FPGAs
// reset without their clock managers set: the next change of the
// mezzanine's clock sets them again, as after a reset that ends, though it
// asks for the mode they ran in before.
TEST(TRcBoardGLT9066Init, AResetThatRunsOutOfMemoryHasTheNextClockChangeSetTheClockManagers)
{
    Glt9066Rig rig("FRT3066");
    Writes unchanged;
    SettleTheMezzanineClock(rig, unchanged);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.board->Reset(*rig.setup, 0); },
        [&](long number) {
            rig.Take();
            ASSERT_LE(rig.board->MezzIOGenChange(rig.setup.get()).GetSeverity(), 1);
            EXPECT_GT(rig.Take().size(), unchanged.size()) << "allocation " << number;
            EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal) << "allocation " << number;
        });
    EXPECT_GT(failures, 3);
}

// A module whose initialisation request fails critically at the end of
// the creation loses its register set; the parts made before must not
// reach it afterwards, when the board is restored or cleaned.
TEST(TRcBoardGLT9066Init, ACriticalCreationLeavesNoPartOnTheFreedRegisterSet)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoard& board = *rig.board;
    rig.setup.reset();
    rig.conf.reset();
    board.Clean();
    rig.sim->FailRequests(IOCTL_INIT, MORVANE_ERROR_NOT_SUPPORTED);
    const DDrStatus created =
        board.Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
    rig.sim->FailRequests(IOCTL_INIT, 0);
    ASSERT_EQ(created.GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(board.GetHW_Control(), nullptr);
    board.RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM();
    EXPECT_LE(board.Clean().GetSeverity(), 1);
    EXPECT_LE(board.Create(rig.list, rig.log, rig.progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1)
                  .GetSeverity(),
              1);
}

// An FPGA programmed from a flash configuration counts as such only when
// the program succeeded.
TEST(TRcBoardGLT9066Init, FlashProgrammedFpgaIsMarkedOnlyAfterAGoodProgram)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    DDrLogicDevFpgaA* fpga = rig.board->GetSupportCntrl()->GetFPGA(0, 0);
    ASSERT_NE(fpga, nullptr);
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    const DDrLogicDevId flash(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 3);
    EXPECT_GE(rig.board->ConfigLogicDevice(flash, nullptr, 0).GetSeverity(), 2);
    EXPECT_FALSE(fpga->IsProgrammedFromFlash());
    rig.sim->FailRequests(IOCTL_READ_WRITE, 0);
    const DDrStatus programmed = rig.board->ConfigLogicDevice(flash, nullptr, 0);
    EXPECT_EQ(fpga->IsProgrammedFromFlash(), programmed.GetSeverity() <= 1);
}

// An FPGA that came up from the flash, cleared or programmed by hand from a
// flash configuration by a call that fails (the simulated module never
// answers a program's end) or runs out of memory, whichever of its
// allocations fails, may no longer hold what it came up with: it no longer
// counts as programmed from the flash, so that the next update loads its
// file.
TEST(TRcBoardGLT9066Init, AHandCallThatFailsForgetsTheFlashTheFpgaCameUpFrom)
{
    for (const HandCall& call : HandCalls()) {
        SCOPED_TRACE(call.what);
        Glt9066Rig rig("FRT1066");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        DDrLogicDevFpgaA* fpga = rig.board->GetSupportCntrl()->GetFPGA(0, 0);
        ASSERT_NE(fpga, nullptr);
        // As the initialisation marks an FPGA that the module configured
        // from its flash.
        const auto cameUpFromTheFlash = [fpga] { fpga->SetProgrammedFromFlash(0, -1); };
        cameUpFromTheFlash();
        if (call.id.m_protocol == DDrLogicDevId::PROTOCOL_FLASH) {
            EXPECT_GE(rig.board->ConfigLogicDevice(call.id, nullptr, call.mode).GetSeverity(), 2);
            EXPECT_FALSE(fpga->IsProgrammedFromFlash()) << "a program that fails";
            cameUpFromTheFlash();
        }
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { rig.board->ConfigLogicDevice(call.id, nullptr, call.mode); },
            [&](long number) {
                EXPECT_FALSE(fpga->IsProgrammedFromFlash()) << "allocation " << number;
                cameUpFromTheFlash();
            });
        EXPECT_GT(failures, 0);
    }
}

// ---- generator hooks, look-up data, information and logic devices

TEST(TRcBoardGLT9066Service, RequestsOutsideTheBoardsRangesAreRefused)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    TRcBoardGLT9066& board = *rig.board;
    std::vector<int32_t> values(1024, 0);
    int32_t out1 = 0;
    int32_t out2 = 0;
    const auto io = [&](DDrLogicDevId::Protocol protocol, int32_t block, uint32_t count, int32_t* data,
                        int32_t write, int32_t flags, int32_t index = 1) {
        return board
            .LogicDeviceIO(DDrLogicDevId(protocol, block, 1, index), 0, count, data, write, flags, false)
            .GetCode();
    };
    struct Case
    {
        const char* name;
        int32_t code;
        int32_t expected;
    };
    const Case cases[] = {
        {"flash configuration 8",
         board.ConfigLogicDevice(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 8), nullptr, 0).GetCode(),
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"flash configuration 0",
         board.ConfigLogicDevice(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 0), nullptr, 0).GetCode(),
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"flash clear with a file",
         board.ConfigLogicDevice(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1), "x.bit", 4).GetCode(),
         VI_ERROR_PARAMETER3},
        {"FIR filter of 163 values", io(DDrLogicDevId::PROTOCOL_FIRFILTER, 1, 163, values.data(), 1, 0),
         VI_ERROR_PARAMETER4},
        {"FIR filter read", io(DDrLogicDevId::PROTOCOL_FIRFILTER, 1, 164, values.data(), 0, 0),
         VI_ERROR_PARAMETER6},
        {"FIR filter flags 2", io(DDrLogicDevId::PROTOCOL_FIRFILTER, 1, 164, values.data(), 1, 2),
         VI_ERROR_PARAMETER7},
        {"ADC delays flags 1", io(DDrLogicDevId::PROTOCOL_ADCDELAYS, 1, 4, values.data(), 1, 1),
         VI_ERROR_PARAMETER7},
        {"ADC delays without data", io(DDrLogicDevId::PROTOCOL_ADCDELAYS, 1, 4, nullptr, 1, 0),
         VI_ERROR_PARAMETER5},
        {"data flash zone 3", io(DDrLogicDevId::PROTOCOL_FLASH, 1, 0, nullptr, 1, 4, 3),
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"data flash clear under the lock", io(DDrLogicDevId::PROTOCOL_FLASH, 1, 0, nullptr, 1, 4),
         MORVANE_ERROR_NO_ACCESS},
        {"data flash clear of a register",
         board
             .LogicDeviceIO(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 1), 2, 0, nullptr, 1, 4, false)
             .GetCode(),
         VI_ERROR_PARAMETER3},
        {"data flash clear with data", io(DDrLogicDevId::PROTOCOL_FLASH, 1, 0, values.data(), 1, 4),
         VI_ERROR_PARAMETER5},
        {"DDR2 read on the QW1066 combination", io(DDrLogicDevId::PROTOCOL_TOR, 0, 4, values.data(), 0, 1),
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"table of kind 0 on a QW1066 EEPROM",
         board.WriteLookUpTable(0, 0.0, 0, 1024, values.data()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED},
        {"table of kind 2", board.WriteLookUpTable(0, 0.0, 2, 1024, values.data()).GetCode(),
         VI_ERROR_PARAMETER4},
        {"table without values", board.WriteLookUpTable(0, 0.0, 1, 1024, nullptr).GetCode(),
         MORVANE_ERROR_DATA_ARRAY},
        {"table of ADC 4", board.WriteLookUpTable(4, 0.0, 1, 1024, values.data()).GetCode(),
         VI_ERROR_PARAMETER2},
        {"table of 1023 values", board.WriteLookUpTable(0, 0.0, 1, 1023, values.data()).GetCode(),
         VI_ERROR_PARAMETER5},
        {"memory test of controller 1", board.TestDDrMemory("TOR1", 0, 0, 0, &out1, &out2).GetCode(),
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"memory test of an unreadable name", board.TestDDrMemory("DDR", 0, 0, 0, &out1, &out2).GetCode(),
         MORVANE_ERROR_PARAM_STRING_INVALID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, c.expected) << c.name;
    }
}

TEST(TRcBoardGLT9066Service, FlashInformationByName)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    struct Case
    {
        const char* name;
        int32_t code;
        int32_t value;
    };
    const Case cases[] = {
        {"logdevconfignbrflash1", 0, 2},
        {"LOGDEVCONFIGNBRFLASH2", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRFLASH", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGNBRBLOCK1DEV1", 0, TRcBoardGLT9066::FlashConfigurations},
        {"LOGDEVCONFIGNBRBLOCK9DEV9", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGFLASH1_ZONE_2", 0, TRcBoardGLT9066::SimulatedZoneWords},
        {"LOGDEVCONFIGFLASH1_ZONE_3", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
        {"LOGDEVCONFIGFLASH1", MORVANE_ERROR_PARAM_STRING_INVALID, 0},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(rig.board->GetInstrumentInfo(*rig.setup, nullptr, c.name, &value), c.code) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(TRcBoardGLT9066Service, CaliberReachesTheHardwareOnlyWhenItsDDr2EntriesChange)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    GEnCaliber caliber = rig.board->GetCaliber();
    caliber.GetSampleDelays()[0].value = 3;
    rig.Take();
    rig.board->SetCaliber(caliber);
    EXPECT_TRUE(rig.Take().empty());
    EXPECT_EQ(rig.board->GetCaliber().GetSampleDelays().at(0).value, 3);
    caliber.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(2, 3);
    caliber.GetDDR2Calibers()[1] = GEnMemoryDDR2Caliber(4, 5);
    rig.board->SetCaliber(caliber);
    EXPECT_FALSE(rig.Take().empty());
    EXPECT_EQ(rig.board->GetCaliber().GetDDR2Calibers(), caliber.GetDDR2Calibers());
}

bool SameCaliber(const GEnCaliber& a, const GEnCaliber& b)
{
    const auto sameDmy = [](const GEnCaliber::DMYRecords& x, const GEnCaliber::DMYRecords& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                if (p.second.GetValue(index) != q.second.GetValue(index)) {
                    return false;
                }
            }
            return p.first == q.first;
        });
    };
    return a.GetDDR2Calibers() == b.GetDDR2Calibers() && a.GetSampleDelays() == b.GetSampleDelays() &&
           sameDmy(a.GetDMYRecords(), b.GetDMYRecords());
}

// A calibration set that runs out of memory while it is installed leaves
// the board's set as it was, whole: part copied, the board lost the DMY
// records and DAC delays that the next generation and a saved calibration
// file use. Nor does it count DDR2 delays the FPGAs may not have taken as
// installed, so installing the set again still gives them to the hardware.
TEST(TRcBoardGLT9066Service, ACaliberThatRunsOutOfMemoryLeavesTheBoardsWhole)
{
    struct Case
    {
        const char* name;
        bool ddr2;
    };
    for (const Case& c : {Case{"DAC and DMY entries", false}, Case{"DDR2 entries too", true}}) {
        SCOPED_TRACE(c.name);
        Glt9066Rig rig("FRT3066");
        ASSERT_LE(rig.created.GetSeverity(), 1);
        GEnCaliber before;
        before.GetSampleDelays()[0].value = 1;
        before.GetDMYRecords()[0].SetValue(7, 2);
        before.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(1, 1);
        rig.board->SetCaliber(before);
        GEnCaliber next = before;
        for (uint32_t channel = 0; channel < 4; ++channel) {
            next.GetSampleDelays()[channel].value = 3;
            next.GetDMYRecords()[channel].SetValue(7, 5);
        }
        if (c.ddr2) {
            next.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(2, 3);
            next.GetDDR2Calibers()[1] = GEnMemoryDDR2Caliber(4, 5);
        }
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { rig.board->SetCaliber(next); },
            [&](long number) {
                EXPECT_TRUE(SameCaliber(rig.board->GetCaliber(), before)) << "allocation " << number;
                rig.Take();
                rig.board->SetCaliber(next);
                EXPECT_EQ(rig.Take().empty(), !c.ddr2) << "allocation " << number << ": installed again";
                rig.board->SetCaliber(before);
            });
        EXPECT_GT(failures, 0);
        EXPECT_TRUE(SameCaliber(rig.board->GetCaliber(), next));
    }
}

TEST(TRcBoardGLT9066Service, PolynomialWritesNeedTheKey)
{
    Glt9066Rig rig("FRT1066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    std::vector<float> values(DDrLogicDevEEPROM_SPI_GLT::NbrCoefficients, 0.5f);
    EXPECT_EQ(rig.board->ReadWriteLookUpPolynom(0, 0, 0, values.data(), 10).GetCode(), 0)
        << "a blank polynomial reads as success on a simulated board";
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    rig.Take();
    EXPECT_EQ(rig.board->ReadWriteLookUpPolynom(0, 1, 0, values.data(), 10).GetCode(),
              MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(rig.WritesTo(0xB14), 0u);
    const TestSafetyKey key;
    std::vector<float> written(DDrLogicDevEEPROM_SPI_GLT::NbrCoefficients, 0.25f);
    EXPECT_LE(rig.board->ReadWriteLookUpPolynom(0, 1, 0, written.data(), 10).GetSeverity(), 1);
    std::vector<float> read(DDrLogicDevEEPROM_SPI_GLT::NbrCoefficients, 0.0f);
    EXPECT_EQ(rig.board->ReadWriteLookUpPolynom(0, 0, 0, read.data(), 10).GetCode(), 0);
    EXPECT_EQ(read, written);
}

// ---- calibration

// A board made hidden has no measures: the calibration services that need
// them answer that they are not supported.
TEST(TRcBoardGLT9066Calibration, HiddenBoardRefusesTheServicesOfTheMeasures)
{
    Glt9066Rig rig("FRT3066", {}, 1);
    ASSERT_LE(rig.created.GetSeverity(), 1);
    bool done = true;
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(0, 0, 0, nullptr), rig.conf.get(), done).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(done);
    EXPECT_EQ(rig.board->SaveCaliberToEeprom2(rig.conf.get()), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(rig.board->LoadCaliberFromEeprom2(rig.conf.get()), MORVANE_ERROR_NOT_SUPPORTED);
    int32_t out = 0;
    double outValue = 0.0;
    const TRcChanDesc& channel = *rig.board->GetDigChanDesc(0);
    EXPECT_EQ(
        rig.board->TestCalParam(channel, 0, 0, 0.0, 0, 0, 1, 1, 0, 1e-9, 0, 0, &out, &outValue).GetCode(),
        MORVANE_ERROR_NOT_SUPPORTED);
    double a = 0.0;
    double b = 0.0;
    EXPECT_EQ(
        rig.board->TestCalCurve(channel, 0, 0, 0.0, 0, 0, 1, 1, 0, 0.0, 0, 0, 1, 0.0, 0.0, &a, &b).GetCode(),
        MORVANE_ERROR_NOT_SUPPORTED);
}

// A board whose calibration reports what a test says.
class ScriptedCalBoard : public TRcBoardGLT9066
{
public:
    using TRcBoardGLT9066::TRcBoardGLT9066;

    int32_t result = 0;
    int32_t calls = 0;

protected:
    DDrStatus CalibrateByType(const TRcCalFlags&, TRcBoardConfA*, double, TRcCalStatus& calStatus) override
    {
        ++calls;
        calStatus.Set(TRcCalStatus::CalSucceed);
        return result;
    }
};

// Types 6 and 9 store the calibration in the second EEPROM after a complete
// run only, a failed one included; other types never store. A store the
// safety lock refuses is reported over the calibration's own failure.
TEST(TRcBoardGLT9066Calibration, OnlyACompleteStoringRunWritesTheEeprom)
{
    struct Case
    {
        int32_t type;
        int32_t result;
        bool stores;
        bool locked = false;
        int32_t expected = result;
    };
    const Case cases[] = {
        {6, 0, true},
        {9, 0, true},
        {0, 0, false},
        {6, MORVANE_ERROR_OPERATION_CANCELLED, false},
        {9, MORVANE_ERROR_ACQ_TIMEOUT, false},
        {6, MORVANE_ERROR_WAIT_TIMEOUT, false},
        {9, MORVANE_ERROR_CALIBRATION_FAILED, true},
        {9, MORVANE_ERROR_CALIBRATION_FAILED, false, true, MORVANE_ERROR_NO_ACCESS},
        {6, 0, false, true, MORVANE_ERROR_NO_ACCESS},
        {0, MORVANE_ERROR_CALIBRATION_FAILED, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " result " << std::hex << c.result);
        ScriptedCalBoard* scripted = nullptr;
        Glt9066Rig rig("FRT3066", {}, 0,
                       [&](DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& geoMap) {
                           auto board = std::make_unique<ScriptedCalBoard>(device, ini, geoMap);
                           scripted = board.get();
                           return board;
                       });
        ASSERT_LE(rig.created.GetSeverity(), 1);
        std::optional<TestSafetyKey> key;
        if (!c.locked) {
            key.emplace();
        }
        scripted->result = c.result;
        rig.Take();
        bool done = false;
        const DDrStatus status =
            rig.board->Calibrate_Child(TRcCalFlags(c.type, 0, 0, nullptr), rig.conf.get(), done);
        EXPECT_EQ(scripted->calls, 1);
        EXPECT_TRUE(done);
        EXPECT_EQ(rig.WritesTo(0xB14) > 0, c.stores);
        if (c.expected != 0) {
            EXPECT_EQ(status.GetCode(), c.expected);
        } else {
            EXPECT_LE(status.GetSeverity(), 1);
        }
    }
}

// A calibration cancelled before it starts leaves the caller's flag as it
// was, which tells the instrument that its earlier acquisition is gone.
TEST(TRcBoardGLT9066Calibration, ACancelBeforeAnyWorkLeavesTheDoneFlag)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.progress.Start();
    rig.progress.Cancel();
    for (const int32_t type : {0, 4, 5}) {
        bool done = true;
        EXPECT_EQ(
            rig.board->Calibrate_Child(TRcCalFlags(type, 0, 0, nullptr), rig.conf.get(), done).GetCode(),
            MORVANE_ERROR_OPERATION_CANCELLED)
            << type;
        EXPECT_TRUE(done) << type;
    }
    rig.progress.End();
}

TEST(TRcBoardGLT9066Calibration, RequestsOfTheBoard)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    bool done = true;
    EXPECT_EQ(rig.board->Calibrate_Child(TRcCalFlags(3, 0, 0, nullptr), rig.conf.get(), done).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(done);
    TRcCalStatus calStatus(TRcCalStatus::CalNotSupported);
    EXPECT_EQ(
        rig.board->CalLoadFromEeprom(rig.conf.get(), TRcCalFlags(7, 0, 0, nullptr), calStatus).GetCode(),
        MORVANE_ERROR_EEPROM2_DATA_INVALID)
        << "a blank EEPROM holds no record";
    EXPECT_EQ(calStatus.Get(), TRcCalStatus::CalFailed);
}

// The board record carries both DDR2 memories' delays through the EEPROM;
// storing needs the key.
TEST(TRcBoardGLT9066Calibration, DDr2DelaysRoundTripThroughTheEeprom)
{
    Glt9066Rig rig("FRT3066");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    GEnCaliber caliber;
    caliber.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(3, -2);
    caliber.GetDDR2Calibers()[1] = GEnMemoryDDR2Caliber(-5, 7);
    rig.board->SetCaliber(caliber);
    EXPECT_EQ(rig.board->SaveCaliberToEeprom2(rig.conf.get()), MORVANE_ERROR_NO_ACCESS);
    const TestSafetyKey key;
    ASSERT_EQ(rig.board->SaveCaliberToEeprom2(rig.conf.get()), 0);
    rig.board->SetCaliber(GEnCaliber());
    EXPECT_TRUE(rig.board->GetCaliber().GetDDR2Calibers().empty());
    ASSERT_EQ(rig.board->LoadCaliberFromEeprom2(rig.conf.get()), 0);
    EXPECT_EQ(rig.board->GetCaliber().GetDDR2Calibers(), caliber.GetDDR2Calibers());
}

} // namespace glt9066_board_test
