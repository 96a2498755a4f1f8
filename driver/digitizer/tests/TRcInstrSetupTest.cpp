#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "FailingAllocations.h"
#include "RcSetupTestSupport.h"
#include "SettingHold.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcCalPartList.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrGenSetups.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "TRcBoardDelay.h"
#include "TestKX823Board.h"
#include "TestKX823Rig.h"
#include "TestRcSetupBoard.h"
#include "TestRcBoardConf.h"
#include "UTlAttrList.h"

#include <array>
#include <list>
#include <memory>
#include <vector>

namespace instr_setup_test {

using View = UTlVar::Status;
using Apply = TRcInstrSetup::ApplyType;
constexpr UTlSetupBase::Visibility Publish = UTlSetupBase::Visibility::Publish;
constexpr UTlSetupBase::Visibility Calibration = UTlSetupBase::Visibility::Calibration;

// The modules of an instrument and its user setup.
class InstrRig
{
public:
    // The list only stores requests, as the instrument's does before it
    // updates its setups.
    explicit InstrRig(const std::vector<TestRcBoardShape>& shapes) : conf(list)
    {
        list.SetAttrOption("disableUpdate", 1, nullptr);
        int32_t userBase = 1;
        for (size_t index = 0; index < shapes.size(); ++index) {
            boards.push_back(
                std::make_unique<TestRcSetupBoard>(static_cast<uint32_t>(index), shapes[index], userBase));
            userBase += shapes[index].channels;
            pointers.push_back(boards.back().get());
        }
    }

    TRcInstrSetup& Make(const UTlSetupBase::Visibility& visibility = Publish)
    {
        std::unique_ptr<TRcInstrSetup>& target = visibility.GetLevel() == Publish.GetLevel() ? user : other;
        const DDrStatus status = TRcInstrSetup::Create(
            list, pointers.data(), static_cast<uint32_t>(pointers.size()), 0, &conf, visibility, target);
        EXPECT_EQ(status.GetCode(), 0);
        return *target;
    }
    Apply Update(bool acqRunning = false, bool genRunning = false)
    {
        Apply apply = TRcInstrSetup::ApplyNow;
        EXPECT_EQ(user->Update(acqRunning, genRunning, false, apply).GetCode() & 0x80000000, 0);
        return apply;
    }
    void Mode(int32_t mode) { list.SetAttrLong(0, "mode", mode, false); }

    UTlAttrList list{1};
    TestRcBoardConf conf;
    std::vector<std::unique_ptr<TestRcSetupBoard>> boards;
    std::vector<TRcBoard*> pointers;
    std::unique_ptr<TRcInstrSetup> user;
    std::unique_ptr<TRcInstrSetup> other;
};

TEST(TRcInstrSetup, MoreThanTwentyModulesNoneOrAMasterOutsideBuildNothing)
{
    InstrRig rig({TestRcBoardShape{}});
    std::vector<TRcBoard*> many(21, rig.pointers[0]);
    std::unique_ptr<TRcInstrSetup> setup;
    EXPECT_EQ(TRcInstrSetup::Create(rig.list, many.data(), 21, 0, &rig.conf, Publish, setup).GetCode(),
              MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(setup, nullptr);
    EXPECT_EQ(TRcInstrSetup::Create(rig.list, many.data(), 0, 0, &rig.conf, Publish, setup).GetCode(),
              MORVANE_ERROR_NO_MASTER_DEVICE);
    EXPECT_EQ(TRcInstrSetup::Create(rig.list, many.data(), 1, 1, &rig.conf, Publish, setup).GetCode(),
              MORVANE_ERROR_NO_MASTER_DEVICE);
    TRcBoard* none = nullptr;
    EXPECT_EQ(TRcInstrSetup::Create(rig.list, &none, 1, 0, &rig.conf, Publish, setup).GetCode(),
              MORVANE_ERROR_NO_MASTER_DEVICE);
    EXPECT_EQ(setup, nullptr);
    int32_t mode = -1;
    EXPECT_NE(rig.list.GetAttrLong(0, "mode", &mode).GetCode(), 0);
}

TEST(TRcInstrSetup, TheTimebaseSetupFollowsTheMastersTimebaseType)
{
    struct Case
    {
        int32_t timebase;
        bool discrete;
        bool fine;
    };
    for (const Case& c :
         {Case{1, true, false}, Case{2, false, false}, Case{5, false, true}, Case{12, true, false},
          Case{13, false, true}, Case{7, false, false}, Case{14, false, false}}) {
        TestRcBoardShape shape;
        shape.timebase = c.timebase;
        InstrRig rig({shape});
        TRcInstrSetup& setup = rig.Make();
        EXPECT_EQ(dynamic_cast<TRcTbSetupDiscrete*>(setup.GetTbSetup()) != nullptr, c.discrete) << c.timebase;
        EXPECT_EQ(dynamic_cast<TRcTbSetupFine*>(setup.GetTbSetup()) != nullptr, c.fine) << c.timebase;
        rig.Update();
        if (setup.GetTbSetup() != nullptr) {
            const bool external = c.timebase == 12 || c.timebase == 13;
            EXPECT_EQ(setup.GetTbSetup()->GetClockState(View::Requested), external ? 1 : 0) << c.timebase;
        }
    }
}

TEST(TRcInstrSetup, ModulesGetTheirSetupsAndTheMasterListsItsSupport)
{
    TestRcBoardShape slave;
    slave.channels = 2;
    slave.trigType = 2;
    TestRcBoardShape master;
    master.fcounter = 1;
    InstrRig rig({master, slave});
    TRcInstrSetup& setup = rig.Make();
    EXPECT_EQ(setup.GetNbrBoards(), 2u);
    EXPECT_NE(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 3), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 4), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), -1), nullptr);
    EXPECT_NE(setup.GetSetupOfChannel_IntNb(DDrBoardId(1), 1), nullptr);
    EXPECT_NE(setup.GetSetupOfChannel_IntNb(DDrBoardId(1), -1), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(2), 0), nullptr);
    EXPECT_EQ(rig.boards[0]->channels[2]->GetChanDesc().GetDigSetupUserP(),
              setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 2));
    EXPECT_NE(setup.GetMezzIOSetup(DDrBoardId(1)), nullptr);
    EXPECT_EQ(setup.GetMezzIOSetup(DDrBoardId(2)), nullptr);
    EXPECT_NE(setup.GetFCounterSetup(), nullptr);
    EXPECT_EQ(setup.GetSetupOfGEnChannel_IntNb(DDrBoardId(0), 0), nullptr);
    EXPECT_EQ(setup.GetTrigSetup().GetNbrOfInternalTrigSources(), 6);
    EXPECT_EQ(setup.GetTrigSetup().GetNbrOfExternalTrigSources(DDrBoardId(1)), 1);
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_FALSE(rig.Make(Calibration).IsVisible());
    EXPECT_EQ(rig.other->GetFCounterSetup()->GetNbrSignalChannels(), 100);
    // The external input's setups are found from its descriptor too.
    const TRcChanDesc& external = *rig.boards[1]->GetDigChanDesc(-1);
    EXPECT_EQ(external.GetDigSetupUserP(), setup.GetSetupOfChannel_IntNb(DDrBoardId(1), -1));
    EXPECT_EQ(external.GetDigSetupCalP(), rig.other->GetSetupOfChannel_IntNb(DDrBoardId(1), -1));

    rig.user.reset();
    EXPECT_EQ(rig.boards[0]->channels[2]->GetChanDesc().GetDigSetupUserP(), nullptr);
    EXPECT_NE(rig.boards[0]->channels[2]->GetChanDesc().GetDigSetupCalP(), nullptr);
    EXPECT_EQ(external.GetDigSetupUserP(), nullptr);
    EXPECT_NE(external.GetDigSetupCalP(), nullptr);
}

TEST(TRcInstrSetup, ModulesWithMoreChannelsThanTheTablesOnceHeldGetASetupForEach)
{
    TestRcBoardShape wide;
    wide.channels = 12;
    InstrRig rig({wide});
    TRcInstrSetup& setup = rig.Make();
    EXPECT_NE(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 11), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 12), nullptr);
    EXPECT_EQ(setup.GetTrigSetup().GetNbrOfInternalTrigSources(), 12);
    rig.Update();
    setup.SetHasBeenLoaded();
}

// A setup that runs out of memory while it is built gives back every part it
// had made: no channel descriptor keeps pointing to one, the list keeps none
// of their attributes, none is left unfreed (LeakSanitizer at exit), and the
// module takes a setup once memory is there.
TEST(TRcInstrSetup, ASetupThatRunsOutOfMemoryWhileItIsBuiltLeavesNothing)
{
    TestRcBoardShape shape;
    shape.channels = 2;
    shape.trigType = 2;
    long number = 1;
    for (;; ++number) {
        InstrRig rig({shape});
        const TestRcSetupBoard& board = *rig.boards[0];
        std::unique_ptr<TRcInstrSetup> setup;
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                TRcInstrSetup::Create(rig.list, rig.pointers.data(), 1, 0, &rig.conf, Publish, setup);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!failing_allocations::failed) {
            break;
        }
        EXPECT_TRUE(thrown) << "allocation " << number;
        EXPECT_EQ(setup, nullptr) << "allocation " << number;
        for (const auto& channel : board.channels) {
            EXPECT_EQ(channel->GetChanDesc().GetDigSetupUserP(), nullptr) << "allocation " << number;
            int32_t input = 0;
            EXPECT_NE(
                rig.list.GetAttrLong(channel->GetChanDesc().GetUserChanNbr(), "chInput", &input).GetCode(), 0)
                << "allocation " << number;
        }
        EXPECT_EQ(board.GetDigChanDesc(-1)->GetDigSetupUserP(), nullptr) << "allocation " << number;
    }
    EXPECT_GT(number, 1);
    InstrRig rig({shape});
    const TestRcSetupBoard& board = *rig.boards[0];
    TRcInstrSetup& setup = rig.Make();
    EXPECT_EQ(board.channels[1]->GetChanDesc().GetDigSetupUserP(),
              setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 1));
    EXPECT_EQ(board.GetDigChanDesc(-1)->GetDigSetupUserP(), setup.GetSetupOfChannel_IntNb(DDrBoardId(0), -1));
    int32_t input = 0;
    EXPECT_EQ(rig.list.GetAttrLong(2, "chInput", &input).GetCode(), 0);
    rig.Update();
}

TEST(TRcInstrSetup, CrossingTheMezzanineClockModeLoadsAtOnceOnlyOnTheWayIn)
{
    for (const bool generation : {false, true}) {
        InstrRig rig({TestRcBoardShape{}});
        TRcInstrSetup& setup = rig.Make();
        EXPECT_EQ(rig.Update(), TRcInstrSetup::ApplyAtStart);
        rig.Mode(10);
        EXPECT_EQ(rig.Update(false, generation), TRcInstrSetup::ApplyNow) << generation;
        EXPECT_EQ(setup.GetAcqSetup().GetAcqMode(View::Coherent), TRcDescBoardA::AcqMezzIOClocks);
        EXPECT_EQ(rig.Update(false, generation), TRcInstrSetup::ApplyAtStart) << generation;
        rig.Mode(0);
        EXPECT_EQ(rig.Update(false, generation), TRcInstrSetup::ApplyAtStart) << generation;
    }
}

TEST(TRcInstrSetup, AMezzanineGenerationChangeLoadsAtOnceInTheClockModeOrWhileAGenerationRuns)
{
    struct Case
    {
        int32_t mode;
        bool generation;
        Apply apply;
    };
    for (const Case& c : {Case{10, false, TRcInstrSetup::ApplyNow}, Case{0, true, TRcInstrSetup::ApplyNow},
                          Case{0, false, TRcInstrSetup::ApplyAtStart}}) {
        InstrRig rig({TestRcBoardShape{}});
        rig.Make();
        rig.Mode(c.mode);
        rig.Update();
        rig.list.SetAttrLong(0, "mezzIOGenPeriod", 9, false);
        EXPECT_EQ(rig.Update(false, c.generation), c.apply) << c.mode << c.generation;
        // Any other change loads at the next start.
        rig.list.SetAttrLong(0, "trClass", 2, false);
        EXPECT_EQ(rig.Update(false, c.generation), TRcInstrSetup::ApplyAtStart);
    }
}

TEST(TRcInstrSetup, AChannelSwitchedToOneMegohmGoesSafeAtOnceOnlyWhenNoAcquisitionRuns)
{
    InstrRig rig({TestRcBoardShape{}});
    TRcInstrSetup& setup = rig.Make();
    TestSafeChannelCntrl& channel = *rig.boards[0]->channels[3];
    const int32_t user = channel.GetChanDesc().GetUserChanNbr();
    const auto toImpedance = [&](int32_t impedance, bool running) {
        setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 3)->SetImpedance(impedance);
        rig.Update(running);
    };
    toImpedance(2, false);
    ASSERT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 3)->GetImpedance(), 2) << user;
    EXPECT_EQ(channel.switches, 0);
    toImpedance(1, true);
    EXPECT_EQ(channel.switches, 0);
    toImpedance(2, true);
    toImpedance(1, false);
    EXPECT_EQ(channel.switches, 1);
    // In the mezzanine clock mode a running acquisition does not hold it.
    toImpedance(2, false);
    rig.Mode(10);
    rig.Update();
    toImpedance(1, true);
    EXPECT_EQ(channel.switches, 2);
}

TEST(TRcInstrSetup, ACalibrationSetupTakesChannelsSupportAndOnTheBusTheSyncSettings)
{
    TestRcBoardShape plain;
    plain.mezzanine = false;
    InstrRig rig({plain});
    TRcInstrSetup& user = rig.Make();
    TRcInstrSetup& cal = rig.Make(Calibration);
    TRcChannelSetup& userChannel = *user.GetSetupOfChannel_IntNb(DDrBoardId(0), 1);
    userChannel.SetOldCouplAndImp(3);
    rig.Update();
    user.GetZkbusSetup(DDrBoardId(0))->SetZKBusTrigger(2);
    user.SetInSameState(nullptr);
    cal.SetInSameState(&user);
    EXPECT_EQ(cal.GetSetupOfChannel_IntNb(DDrBoardId(0), 1)->GetOldCouplAndImp(),
              userChannel.GetOldCouplAndImp());
    EXPECT_EQ(cal.GetSetupOfChannel_IntNb(DDrBoardId(0), 1)->GetBandWidthLimit(),
              userChannel.GetBandWidthLimit());
    // Not on a bus and without a demultiplexer: the sync settings stay.
    EXPECT_EQ(cal.GetZkbusSetup(DDrBoardId(0))->GetZKBusTrigger(), 0);

    TestRcBoardShape demux;
    demux.mezzanine = false;
    demux.demux = 1;
    InstrRig onBus({demux});
    TRcInstrSetup& busUser = onBus.Make();
    TRcInstrSetup& busCal = onBus.Make(Calibration);
    busUser.GetZkbusSetup(DDrBoardId(0))->SetZKBus2CkInvert(1);
    busUser.GetZkbusSetup(DDrBoardId(0))->SetZKBusTrigger(2);
    busCal.SetInSameState(&busUser);
    EXPECT_EQ(busCal.GetZkbusSetup(DDrBoardId(0))->GetZKBus2CkInvert(), 1);
    EXPECT_EQ(busCal.GetZkbusSetup(DDrBoardId(0))->GetZKBusTrigger(),
              busUser.GetZkbusSetup(DDrBoardId(0))->GetZKBusTrigger());
    // The user setup never takes sync settings.
    busCal.GetZkbusSetup(DDrBoardId(0))->SetZKBus2CkInvert(0);
    busUser.SetInSameState(&busCal);
    EXPECT_EQ(busUser.GetZkbusSetup(DDrBoardId(0))->GetZKBus2CkInvert(), 1);
}

TEST(TRcInstrSetup, ASetupIsDirtyFromAnyChangeUntilItIsLoaded)
{
    InstrRig rig({TestRcBoardShape{}});
    TRcInstrSetup& user = rig.Make();
    TRcInstrSetup& cal = rig.Make(Calibration);
    EXPECT_FALSE(user.IsDirty());
    rig.Update();
    EXPECT_TRUE(user.IsDirty());
    user.SetHasBeenLoaded();
    EXPECT_FALSE(user.IsDirty());
    EXPECT_TRUE(cal.IsOlderThan(user));
    cal.Copy(user);
    EXPECT_TRUE(cal.IsDirty());
    EXPECT_TRUE(user.IsOlderThan(cal));
    EXPECT_FALSE(cal.IsOlderThan(user));
}

TEST(TRcInstrSetup, CopyTakesEveryComponentsCoherentState)
{
    TestRcBoardShape shape;
    shape.trigType = 4;
    InstrRig rig({shape});
    TRcInstrSetup& user = rig.Make();
    TRcInstrSetup& cal = rig.Make(Calibration);
    rig.list.SetAttrLong(0, "trClass", 2, false);
    user.GetSetupOfChannel_IntNb(DDrBoardId(0), 0)->SetOldCouplAndImp(4);
    user.GetSetupOfChannel_IntNb(DDrBoardId(0), -1)->SetOldCouplAndImp(4);
    rig.list.SetAttrLong(0, "mezzIOGenPeriod", 17, false);
    rig.Update();
    cal.Copy(user);
    EXPECT_EQ(cal.GetTrigSetup().GetTrigClass(), 2);
    EXPECT_EQ(cal.GetSetupOfChannel_IntNb(DDrBoardId(0), 0)->GetOldCouplAndImp(),
              user.GetSetupOfChannel_IntNb(DDrBoardId(0), 0)->GetOldCouplAndImp());
    EXPECT_EQ(cal.GetSetupOfChannel_IntNb(DDrBoardId(0), -1)->GetOldCouplAndImp(),
              user.GetSetupOfChannel_IntNb(DDrBoardId(0), -1)->GetOldCouplAndImp());
    EXPECT_EQ(cal.GetMezzIOSetup(DDrBoardId(0))->GetDacPeriod(), 17);
}

// Generator setups that count what the aggregate asks of them.
class CountingGenSetups : public TRcInstrGenSetups
{
public:
    struct Counts
    {
        int32_t created = 0;
        int32_t timebaseUpdates = 0;
        int32_t moduleUpdates = 0;
        int32_t saves = 0;
        int32_t backAnnotations = 0;
        int32_t copies = 0;
        int32_t channelCopies = 0;
    };

    explicit CountingGenSetups(Counts& counts) : m_counts(counts) { ++m_counts.created; }

    DDrStatus UpdateTimebase() override
    {
        ++m_counts.timebaseUpdates;
        return DDrStatus();
    }
    GEnTimebaseSetup* GetGEnTimebaseSetup() const override { return nullptr; }
    DDrStatus UpdateModule(uint32_t) override
    {
        ++m_counts.moduleUpdates;
        return DDrStatus();
    }
    void SaveSetup() override { ++m_counts.saves; }
    void BackAnnotate() override { ++m_counts.backAnnotations; }
    void Copy(const TRcInstrGenSetups&) override { ++m_counts.copies; }
    void CopyChannels(const TRcInstrGenSetups&, uint32_t) override { ++m_counts.channelCopies; }
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const override
    {
        return module == 1 && channel == 0 ? reinterpret_cast<GEnChannelSetup*>(&m_counts) : nullptr;
    }

private:
    Counts& m_counts;
};

TEST(TRcInstrSetup, GeneratorSetupsComeFromTheInstalledFactoryAndFollowEveryStep)
{
    CountingGenSetups::Counts counts;
    const TRcInstrGenSetups::Factory previous = TRcInstrGenSetups::GetFactory();
    TRcInstrGenSetups::SetFactory(
        [&counts](UTlAttrList&, TRcBoard* const*, uint32_t, uint32_t, TRcAcqSetup&, TRcTbSetup*,
                  const UTlSetupBase::Visibility&) { return std::make_unique<CountingGenSetups>(counts); });
    {
        InstrRig rig({TestRcBoardShape{}, TestRcBoardShape{}});
        TRcInstrSetup& user = rig.Make();
        TRcInstrSetup& cal = rig.Make(Calibration);
        EXPECT_EQ(counts.created, 2);
        rig.Update();
        EXPECT_EQ(counts.timebaseUpdates, 1);
        EXPECT_EQ(counts.moduleUpdates, 2);
        user.SetHasBeenLoaded();
        EXPECT_EQ(counts.saves, 1);
        EXPECT_EQ(counts.backAnnotations, 1);
        cal.Copy(user);
        EXPECT_EQ(counts.copies, 1);
        cal.SetInSameState(&user);
        EXPECT_EQ(counts.channelCopies, 4);
        EXPECT_NE(user.GetSetupOfGEnChannel_IntNb(DDrBoardId(1), 0), nullptr);
        EXPECT_EQ(user.GetSetupOfGEnChannel_IntNb(DDrBoardId(2), 0), nullptr);
    }
    TRcInstrGenSetups::SetFactory(previous);
    InstrRig plain({TestRcBoardShape{}});
    EXPECT_EQ(plain.Make().GetSetupOfGEnChannel_IntNb(DDrBoardId(0), 0), nullptr);
    EXPECT_EQ(counts.created, 2);
}

TEST(TRcInstrSetup, AMasterWithAveragerMemoryGetsAnHQxxxAveragerSetupOverItsChannels)
{
    TestRcBoardShape averager;
    averager.mezzanine = false;
    averager.avgMem = 1;
    InstrRig rig({averager});
    TRcInstrSetup& user = rig.Make();
    ASSERT_NE(user.GetSetupOfAveragerHQxxx(), nullptr);
    EXPECT_EQ(user.GetSetupOfAveragerBrisa(), nullptr);
    EXPECT_EQ(user.GetSetupOfAveragerHQxxx()->GetNbrRows(), TRcAveragerSetupHQxxx::MaxRows)
        << "four channels, rows for two";
    rig.Update();
    TRcInstrSetup& cal = rig.Make(Calibration);
    ASSERT_NE(cal.GetSetupOfAveragerHQxxx(), nullptr);
    cal.Copy(user);
    EXPECT_EQ(cal.GetSetupOfAveragerHQxxx()->GetNbrRows(), TRcAveragerSetupHQxxx::MaxRows);

    TestRcBoardShape digitizer;
    digitizer.mezzanine = false;
    InstrRig plain({digitizer});
    EXPECT_EQ(plain.Make().GetSetupOfAveragerHQxxx(), nullptr);
}

TEST(TRcInstrSetup, ABrisaModuleGetsItsAveragerSetupOnceTheFamilyGaveItsFirmwareMemory)
{
    TestRcBoardShape brisa;
    brisa.mezzanine = false;
    brisa.demux = 2;
    brisa.peakTdc = true;
    {
        InstrRig rig({brisa});
        EXPECT_EQ(rig.Make().GetSetupOfAveragerBrisa(), nullptr);
    }
    const SettingHold firmwareMemory(
        &TRcAveragerSetupBrisa::SetFirmwareMemoryHook,
        [](const TRcBoard&, const TRcDescBoardA::AcqMode&) { return uint64_t{1} << 20; }, nullptr);
    {
        InstrRig rig({brisa});
        TRcInstrSetup& user = rig.Make();
        TRcInstrSetup& cal = rig.Make(Calibration);
        ASSERT_NE(user.GetSetupOfAveragerBrisa(), nullptr);
        rig.Mode(TRcDescBoardA::AcqPeakTDC);
        rig.list.SetAttrLong(0, "axDitherRange", 5, false);
        rig.Update();
        EXPECT_EQ(user.GetSetupOfAveragerBrisa()->GetDitherRange(UTlVar::Status::Coherent), 5);
        cal.Copy(user);
        EXPECT_EQ(cal.GetSetupOfAveragerBrisa()->GetDitherRange(UTlVar::Status::Coherent), 5);
        TestRcBoardShape digitizer;
        digitizer.mezzanine = false;
        InstrRig plain({digitizer});
        EXPECT_EQ(plain.Make().GetSetupOfAveragerBrisa(), nullptr);
    }
}

TEST(TRcInstrSetup, ASimulatedModuleOfTheTestFamilyIsSetUpAndLoadedFromTheAggregate)
{
    TestKX823Rig rig;
    ASSERT_EQ(rig.Open().GetSeverity() > 1, false);
    UTlAttrList list(1);
    list.SetAttrOption("disableUpdate", 1, nullptr);
    TRcBoard* boards[] = {rig.board};
    std::unique_ptr<TRcInstrSetup> setup;
    ASSERT_EQ(TRcInstrSetup::Create(list, boards, 1, 0, &rig.setup->conf, Publish, setup).GetCode(), 0);
    const int32_t channels = rig.board->GetTRcDesc().GetNbrOfDigChannels();
    for (int32_t channel = 0; channel < channels; ++channel) {
        EXPECT_NE(setup->GetSetupOfChannel_IntNb(DDrBoardId(0), channel), nullptr) << channel;
    }
    EXPECT_EQ(setup->GetTrigSetup().GetNbrOfInternalTrigSources(), channels);
    EXPECT_NE(setup->GetTbSetup(), nullptr);
    Apply apply = TRcInstrSetup::ApplyNow;
    EXPECT_EQ(setup->Update(false, false, false, apply).GetSeverity() > 1, false);
    EXPECT_EQ(apply, TRcInstrSetup::ApplyAtStart);
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
    const TRcBoardDelay delay;
    EXPECT_EQ(rig.board->LoadFull(setup.get(), &rig.setup->conf, &settling, &delay, &after).GetSeverity() > 1,
              false);
    setup->SetHasBeenLoaded();
    EXPECT_FALSE(setup->IsDirty());
}

// A clock state the module lacks coheres to another; when that is the
// start-stop clock, which samples every channel with one converter, the
// channel combination follows it in the same update, so that the values
// read back configure the same setup again.
TEST(TRcInstrSetup, AClockStateThatCoheresToStartStopLeavesOneConverterPerChannel)
{
    TestRcBoardShape shape;
    shape.mezzanine = false;
    shape.interleave = 2;
    shape.clockStates = (1 << MvCkInternal) | (1 << MvCkExtContinuous) | (1 << MvCkExtStartStop);
    InstrRig rig({shape});
    TRcInstrSetup& setup = rig.Make();
    TRcTbSetup& timebase = *setup.GetTbSetup();
    TRcLUVSetup& combination = setup.GetLUVSetup();
    for (const MvCkState requested : {MvCkExtRefFree, MvCkExtStartStop}) {
        timebase.SetClockState(MvCkInternal, false);
        ASSERT_EQ(combination.SetChannelCombination(2, 3).GetSeverity() > 1, false);
        rig.Update();
        ASSERT_EQ(combination.GetConvertersPerChannel(View::Coherent), 2);
        timebase.SetClockState(requested, false);
        rig.Update();
        EXPECT_EQ(timebase.GetClockState(View::Coherent), MvCkExtStartStop) << requested;
        EXPECT_EQ(combination.GetConvertersPerChannel(View::Coherent), 1) << requested;
    }
}

} // namespace instr_setup_test
