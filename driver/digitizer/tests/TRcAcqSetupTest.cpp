#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TestListedAfterFailedMaking.h"
#include "TRcAcqSetup.h"
#include "UTlAttrList.h"

namespace {

// A digitizer that also offers the repeat mode (with auto-restart), ping-pong,
// the FPGA modes and the QW1066 FIFO, and starts on the trigger.
std::unique_ptr<RcDesc> RcManyModes()
{
    auto desc = RcDesc::Digitizer();
    desc->Field("feedFPGA", 1).Field("stOnTrig", 1).Field("chIleave", 1);
    for (const int32_t mode : {2, 3, 9, 11}) {
        desc->Field("mode", 1, mode);
    }
    return desc;
}

TEST(TRcAcqSetup, OldFlagsTranslatedByMode)
{
    struct Case
    {
        int32_t mode;
        int32_t flag;
        int32_t requested;
        int32_t coherent;
    };
    const Case cases[] = {
        {0, 1, 5, 5},
        {0, 2, 6, 6},
        {0, 0, 4, 4},
        {0, 3, 4, 4},
        // A flag of the new numbering passes, then Update takes the nearest offered.
        {0, 7, 7, 6},
        {9, 1, 5, 5},
        // Leaving mode 0 changes the flags offered: one the mode lacks is "Normal".
        {9, 2, 4, 4},
        {1, 1, 7, 7},
        {1, 0, 4, 4},
        {3, 0, 8, 8},
        {3, 1, 9, 9},
        // "Normal" is not offered in ping-pong either: the nearest bank wins.
        {3, 2, 4, 8},
        {11, 1, 12, 12},
        {11, 0, 12, 12},
        {2, 1, 4, 4},
    };
    const auto desc = RcManyModes();
    for (const Case& c : cases) {
        UTlAttrList list(1);
        TRcAcqSetup acq(list, *desc, true, false, RcPublish);
        EXPECT_EQ(0, acq.SetAcqMode(c.mode).GetCode());
        acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(c.flag));
        EXPECT_EQ(c.requested, acq.GetAcqModeFlags(RcView::Requested)) << c.mode << ' ' << c.flag;
        acq.Update(false);
        EXPECT_EQ(c.mode, acq.GetAcqMode(RcView::Coherent)) << c.mode << ' ' << c.flag;
        EXPECT_EQ(c.coherent, acq.GetAcqModeFlags(RcView::Coherent)) << c.mode << ' ' << c.flag;
    }
}

// A setup whose making runs out of memory, whichever allocation fails,
// leaves neither of its attributes in the list.
TEST(TRcAcqSetup, AMakingThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto desc = RcManyModes();
    const auto make = [&](UTlAttrList& list) {
        return std::make_unique<TRcAcqSetup>(list, *desc, true, false, RcPublish);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"mode", 0}, {"modeOption", 0}}),
              std::vector<std::string>{});
}

TEST(TRcAcqSetup, StartOnTriggerOnlyForOneModule)
{
    // A board of the second sync-bus generation: no sequence wrap either.
    auto desc = RcDesc::Digitizer();
    desc->BuildNewTimebase(7, 107, 1);
    for (const bool several : {false, true}) {
        UTlAttrList list(1);
        TRcAcqSetup acq(list, *desc, true, several, RcPublish);
        acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(1));
        acq.Update(false);
        EXPECT_EQ(several ? TRcDescBoardA::FlagNormal : TRcDescBoardA::FlagStartOnTrig,
                  acq.GetAcqModeFlags(RcView::Coherent));
    }
}

TEST(TRcAcqSetup, FlagQuestions)
{
    struct Case
    {
        int32_t mode;
        int32_t flag;
        bool startOnTrig;
        bool continuous;
    };
    const Case cases[] = {
        {0, 5, true, false},  {0, 11, true, false},  {0, 4, false, false}, {0, 12, false, false},
        {0, 10, false, true}, {9, 5, true, false},   {9, 11, true, false}, {11, 12, true, false},
        {11, 5, true, false}, {11, 13, false, true}, {2, 5, false, false}, {3, 11, false, false},
    };
    const auto desc = RcManyModes();
    for (const Case& c : cases) {
        UTlAttrList list(1);
        TRcAcqSetup acq(list, *desc, true, false, RcPublish);
        acq.SetAcqMode(c.mode);
        acq.Update(false);
        // The mode in force: the flag request stands as asked.
        acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(c.flag));
        EXPECT_EQ(c.startOnTrig, acq.GetStartOnTrig(RcView::Requested)) << c.mode << ' ' << c.flag;
        EXPECT_EQ(c.continuous, acq.GetIsContinuous(RcView::Requested)) << c.mode << ' ' << c.flag;
        EXPECT_EQ(c.mode == 11, acq.GetIsQW1066Fifo(RcView::Saved)) << c.mode;
    }
}

TEST(TRcAcqSetup, OlderFlagValues)
{
    const std::pair<int32_t, int32_t> modeAndFlag[] = {{0, 4}, {0, 5}, {0, 6},   {0, 10}, {1, 7},
                                                       {3, 8}, {3, 9}, {11, 12}, {11, 13}};
    const int32_t older[] = {0, 1, 2, 10, 1, 0, 1, 12, 13};
    const auto desc = RcManyModes();
    for (std::size_t i = 0; i < std::size(older); ++i) {
        UTlAttrList list(1);
        TRcAcqSetup acq(list, *desc, true, false, RcPublish);
        acq.SetAcqMode(modeAndFlag[i].first);
        acq.Update(false);
        acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(modeAndFlag[i].second));
        acq.Update(false);
        ASSERT_EQ(modeAndFlag[i].second, acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_EQ(older[i], acq.GetAcqModeFlags_OldValues()) << modeAndFlag[i].second;
    }
}

TEST(TRcAcqSetup, ModifierOnlyForCombinationSeven)
{
    for (const uint32_t combination : {7u, 1u}) {
        auto desc = RcDesc::Digitizer();
        desc->Field("chIleave", combination);
        UTlAttrList list(1);
        TRcAcqSetup acq(list, *desc, true, false, RcPublish);
        for (const int32_t request : {1, 3, -2}) {
            EXPECT_EQ(0, acq.SetAcqModeModif(request).GetCode());
            acq.Update(false);
            EXPECT_EQ(combination == 7 && request > 0 ? 1 : 0, acq.GetAcqModeModif(RcView::Coherent))
                << request;
            EXPECT_EQ(request, acq.GetAcqModeModif(RcView::Requested));
        }
    }
}

TEST(TRcAcqSetup, InformationItems)
{
    auto desc = RcDesc::Digitizer();
    desc->Option(70).Option(67);
    UTlAttrList list(1);
    const TRcAcqSetup acq(list, *desc, true, false, RcPublish);
    const int32_t untouched = 0x5A5A5A5A;
    struct Case
    {
        const char* name;
        int32_t status;
        int32_t value;
    };
    const int32_t digitizerFlags = (1 << 4) | (1 << 6) | (1 << 10);
    const Case cases[] = {
        {"TBACQMODES", 0, 0x45},
        {"TBACQMODESANDMORE", 0, 0x45},
        {"TBACQMODEFLAGS #0", 0, digitizerFlags},
        {"TBACQMODEFLAGS # 6", 0, 1 << 4},
        {"TBACQMODEFLAGS #1", 0, 0},
        {"TBACQMODEFLAGS #x", 0, digitizerFlags},
        {"TBACQMODEFLAGS #", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
        {"TBACQMODEFLAGS #32", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
        {"TBACQMODEFLAGS #-1", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
        {"TBACQMODEFLAGS 0", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
        {"tbacqmodes", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
        {"TBACQ", MORVANE_ERROR_PARAM_STRING_INVALID, untouched},
    };
    for (const Case& c : cases) {
        int32_t value = untouched;
        EXPECT_EQ(c.status, acq.GetInfo(c.name, &value).GetCode()) << c.name;
        EXPECT_EQ(c.value, value) << c.name;
    }
    EXPECT_EQ(VI_ERROR_PARAMETER2, acq.GetInfo("TBACQMODES", nullptr).GetCode());
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, acq.GetAvailAcqModesFlags(nullptr, nullptr).GetCode());
}

TEST(TRcAcqSetup, ChangeWhileRunningIsRefusedAndSetBack)
{
    const auto desc = RcManyModes();
    UTlAttrList list(1);
    TRcAcqSetup acq(list, *desc, true, false, RcPublish);
    acq.SaveSetup();
    acq.SetAcqMode(2);
    acq.Update(false);
    ASSERT_EQ(2, acq.GetAcqMode(RcView::Coherent));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, acq.Update(true).GetCode());
    EXPECT_EQ(0, acq.GetAcqMode(RcView::Requested));
    EXPECT_EQ(TRcDescBoardA::FlagNormal, acq.GetAcqModeFlags(RcView::Requested));
    // Undone in the coherent view as well: it reads back as it runs, and the
    // next running update has nothing to refuse.
    EXPECT_EQ(0, acq.GetAcqMode(RcView::Coherent));
    EXPECT_EQ(0, acq.Update(true).GetCode());
    acq.Update(false);
    EXPECT_EQ(0, acq.GetAcqMode(RcView::Coherent));

    // A change only requested when the running update comes (the updates
    // were suspended while it was written) is refused all the same, and so
    // is a change of the flag alone.
    acq.SetAcqMode(2);
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, acq.Update(true).GetCode());
    EXPECT_EQ(0, acq.GetAcqMode(RcView::Coherent));
    EXPECT_EQ(0, acq.GetAcqMode(RcView::Requested));
    acq.SetAcqModeFlags(TRcDescBoardA::FlagSequenceWrap);
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, acq.Update(true).GetCode());
    EXPECT_EQ(TRcDescBoardA::FlagNormal, acq.GetAcqModeFlags(RcView::Coherent));
    EXPECT_EQ(0, acq.Update(true).GetCode());
}

// The modifier is part of the mode kept while an acquisition runs: its
// change is refused and undone like the mode's, so that the run's later
// updates go through.
TEST(TRcAcqSetup, AModifierChangeWhileRunningIsRefusedAndUndone)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("chIleave", 7);
    UTlAttrList list(1);
    TRcAcqSetup acq(list, *desc, true, false, RcPublish);
    acq.SaveSetup();
    acq.SetAcqModeModif(1);
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, acq.Update(true).GetCode());
    EXPECT_EQ(0, acq.GetAcqModeModif(RcView::Requested));
    EXPECT_EQ(0, acq.GetAcqModeModif(RcView::Coherent));
    EXPECT_EQ(0, acq.Update(true).GetCode());
    acq.SetAcqModeModif(1);
    EXPECT_EQ(0, acq.Update(false).GetCode());
    EXPECT_EQ(1, acq.GetAcqModeModif(RcView::Coherent)) << "taken with no acquisition running";
}

TEST(TRcAcqSetup, ClientSetsModeByName)
{
    const auto desc = RcManyModes();
    UTlAttrList list(1);
    RcClient client(list);
    {
        TRcAcqSetup acq(list, *desc, true, false, RcPublish);
        EXPECT_EQ(0xA0Fu, acq.GetAvailAcqModes());
        EXPECT_EQ(0, client.SetLong("mode", 9));
        EXPECT_EQ(9, client.Long("mode"));
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, client.SetLong("mode", 5));
        EXPECT_EQ(3, client.Long("mode")) << "the nearest offered";
        acq.SetAcqMode(9);
        acq.Update(false);
        // FpgaInternal offers "Normal" and "StartOnTrig" only.
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, client.SetLong("modeOption", 7));
        EXPECT_EQ(TRcDescBoardA::FlagStartOnTrig, client.Long("modeOption"));
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, acq.MaskAcqModes(0x1).GetCode());
        EXPECT_EQ(1u, acq.GetAvailAcqModes());
        EXPECT_EQ(0, client.Long("mode")) << "a masked mode is left at once";
        acq.MaskAcqModes(0xFFFFFFFF);
        EXPECT_EQ(0xA0Fu, acq.GetAvailAcqModes()) << "the board's modes come back";
        acq.Update(false);
        EXPECT_EQ(9, client.Long("mode")) << "the request stands for the mode offered again";
        acq.SetAcqMode(0);
        acq.Update(false);
        EXPECT_EQ(0, acq.SetSAREnabled().GetCode());
        EXPECT_EQ(TRcDescBoardA::FlagSAR, client.Long("modeOption"));
        EXPECT_EQ(0, acq.SetSAREnabled().GetCode());
    }
    EXPECT_FALSE(client.Has("mode"));
    EXPECT_FALSE(client.Has("modeOption"));
}

TEST(TRcAcqSetup, CopyOutlivesTheSetupItCameFrom)
{
    const auto desc = RcManyModes();
    UTlAttrList list(1);
    TRcAcqSetup copy(list, *desc, true, false, RcCalibration);
    {
        TRcAcqSetup user(list, *desc, true, false, RcPublish);
        user.SetAcqMode(3);
        user.Update(false);
        user.SetAcqModeFlags(TRcDescBoardA::FlagAcqOnBank1);
        user.Update(false);
        copy.Copy(user);
    }
    EXPECT_EQ(3, copy.GetAcqMode(RcView::Coherent));
    EXPECT_EQ(TRcDescBoardA::FlagAcqOnBank1, copy.GetAcqModeFlags(RcView::Coherent));
    copy.SetAcqMode(0);
    copy.Update(false);
    EXPECT_EQ(TRcDescBoardA::FlagNormal, copy.GetAcqModeFlags(RcView::Coherent));
}

} // namespace
