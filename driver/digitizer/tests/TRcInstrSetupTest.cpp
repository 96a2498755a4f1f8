#include <gtest/gtest.h>

#include "DDrPartList.h"
#include "RcSetupTestSupport.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcCalPartList.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "TestRcBoard.h"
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

// What a test changes of a module's EEPROM descriptor.
struct Shape
{
    int32_t timebase = 1;
    int32_t trigType = 1;
    int32_t channels = 4;
    int32_t fcounter = 0;
    int32_t demux = 0;
    // The module offers the mezzanine-clock acquisition mode.
    bool mezzClocks = true;
    // A mezzanine board, whose mezzanine I/O has converters.
    bool mezzanine = true;
};

// A part of a board that touches no register.
template <class Base> class InertPart : public Base
{
public:
    using Base::Base;

    DDrStatus Power(HW_ListExec&, const DDrPart::PowerState&) override { return DDrStatus(); }
    DDrStatus Init(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus Reset(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus DeviceIO(DDrPartIO&) override { return DDrStatus(); }
    DDrStatus GetRegisters(std::list<HW_RegisterA*>&) override { return DDrStatus(); }
};

// A channel control that counts the switches to its safe 1 MOhm state.
class SafeChannelCntrl : public InertPart<TRcChannelCntrlA>
{
public:
    SafeChannelCntrl(DDrPartList& parts, const TRcChanDesc& chanDesc)
        : InertPart(parts, "channel", 0, 0, 0, 0, 0, chanDesc)
    {}

    void AddToLoadLists(HW_Control*) override {}
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&, const TRcTriggerSetup&,
                                         const TRcBoardConfA&, const TRcCalibratorA*) override
    {
        return DDrSettlingTime();
    }
    int32_t GetCPLDInfo(int32_t) override { return -1; }
    DDrStatus RetrieveCPLDValues() override { return DDrStatus(); }
    HW_RegisterA* SetRawTrigLevel(int32_t, int32_t) override { return nullptr; }
    DDrStatus SwitchToSafe1MOhm() override
    {
        ++switches;
        return DDrStatus();
    }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    int32_t switches = 0;
};

// A trigger control that only carries the module's two external inputs.
class InputsTrigCntrl : public TRcTriggerCntrlA
{
public:
    using TRcTriggerCntrlA::TRcTriggerCntrlA;

    void AddToLoadLists(HW_Control*) override {}
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup&, const TRcCalibratorA*,
                                         const TRcBoardConfA&) override
    {
        return DDrSettlingTime();
    }
    int32_t GetCPLDInfo(int32_t) override { return -1; }
    DDrStatus RetrieveCPLDValues() override { return DDrStatus(); }
    HW_RegisterA* SetRawTrigLevel(int32_t, int32_t) override { return nullptr; }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
};

// A simulated module of a chosen shape with channel controls and a trigger
// control, numbering its channels from the user numbers given.
class SetupBoard : public TestRcBoard
{
public:
    SetupBoard(uint32_t index, const Shape& shape, int32_t userBase)
        : TestRcBoard(index, [shape](TRcDesc& desc) {
              DefaultBuild(desc);
              // Both impedances offered.
              RcDesc::SetField(desc, "coupl", 0x1F);
              RcDesc::SetField(desc, "tbType", static_cast<uint32_t>(shape.timebase));
              RcDesc::SetField(desc, "trType", static_cast<uint32_t>(shape.trigType));
              RcDesc::SetField(desc, "nbrDigChan", static_cast<uint32_t>(shape.channels));
              RcDesc::SetField(desc, "FrqCntr", static_cast<uint32_t>(shape.fcounter));
              RcDesc::SetField(desc, "dmxType", static_cast<uint32_t>(shape.mezzanine ? 1 : shape.demux));
              RcDesc::SetField(desc, "board", shape.mezzanine ? 1u : 0u);
              RcDesc::SetField(desc, "trClass", 0x7F);
              RcDesc::SetField(desc, "mode", shape.mezzClocks ? 1u : 0u, TRcDescBoardA::AcqMezzIOClocks);
          })
    {
        const auto trigBase = static_cast<int32_t>(-1 - 2 * index);
        for (int32_t channel = 0; channel < GetBoardDesc().GetNbrOfDigChannels(); ++channel) {
            channels.push_back(std::make_unique<SafeChannelCntrl>(
                parts, TRcChanDesc(GetBoardDesc(), GetChannelsDesc(), this, channel, userBase, trigBase)));
        }
        const TRcChanDesc first(GetBoardDesc(), GetChannelsDesc(), this, -1, userBase, trigBase);
        const TRcChanDesc second(GetBoardDesc(), GetChannelsDesc(), this, -2, userBase, trigBase);
        trigger = std::make_unique<InputsTrigCntrl>(parts, calParts, GetBoardDesc(), first, second, 0);
    }

    TRcChannelCntrlA* GetChannelCntrl(int32_t index) const override
    {
        return index >= 0 && static_cast<size_t>(index) < channels.size()
                   ? channels[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return trigger.get(); }
    DDrStatus SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType&) override
    {
        ++rateWrites;
        return DDrStatus();
    }

    DDrPartList parts;
    TRcCalPartList calParts;
    std::vector<std::unique_ptr<SafeChannelCntrl>> channels;
    std::unique_ptr<InputsTrigCntrl> trigger;
    int32_t rateWrites = 0;
};

// The modules of an instrument and its user setup.
class InstrRig
{
public:
    // The list only stores requests, as the instrument's does before it
    // updates its setups.
    explicit InstrRig(const std::vector<Shape>& shapes) : conf(list)
    {
        list.SetAttrOption("disableUpdate", 1, nullptr);
        int32_t userBase = 1;
        for (size_t index = 0; index < shapes.size(); ++index) {
            boards.push_back(
                std::make_unique<SetupBoard>(static_cast<uint32_t>(index), shapes[index], userBase));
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
    std::vector<std::unique_ptr<SetupBoard>> boards;
    std::vector<TRcBoard*> pointers;
    std::unique_ptr<TRcInstrSetup> user;
    std::unique_ptr<TRcInstrSetup> other;
};

TEST(TRcInstrSetup, MoreThanTwentyModulesNoneOrAMasterOutsideBuildNothing)
{
    InstrRig rig({Shape{}});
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
        Shape shape;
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
    Shape slave;
    slave.channels = 2;
    slave.trigType = 2;
    Shape master;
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

    rig.user.reset();
    EXPECT_EQ(rig.boards[0]->channels[2]->GetChanDesc().GetDigSetupUserP(), nullptr);
    EXPECT_NE(rig.boards[0]->channels[2]->GetChanDesc().GetDigSetupCalP(), nullptr);
}

TEST(TRcInstrSetup, ModulesWithMoreChannelsThanTheTablesOnceHeldGetASetupForEach)
{
    Shape wide;
    wide.channels = 12;
    InstrRig rig({wide});
    TRcInstrSetup& setup = rig.Make();
    EXPECT_NE(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 11), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 12), nullptr);
    EXPECT_EQ(setup.GetTrigSetup().GetNbrOfInternalTrigSources(), 12);
    rig.Update();
    setup.SetHasBeenLoaded();
}

TEST(TRcInstrSetup, CrossingTheMezzanineClockModeLoadsAtOnceOnlyOnTheWayIn)
{
    for (const bool generation : {false, true}) {
        InstrRig rig({Shape{}});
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
        InstrRig rig({Shape{}});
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
    InstrRig rig({Shape{}});
    TRcInstrSetup& setup = rig.Make();
    SafeChannelCntrl& channel = *rig.boards[0]->channels[3];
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
    Shape plain;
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

    Shape demux;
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
    InstrRig rig({Shape{}});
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
    Shape shape;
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

} // namespace instr_setup_test
