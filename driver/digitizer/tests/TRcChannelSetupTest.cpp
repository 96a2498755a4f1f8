#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "UTlAttrList.h"

namespace {

constexpr int32_t ChanUser = 1;
constexpr int32_t ChanTrigger = -1;

// A board of four channels whose first user channel (internal 3) a test
// sets up; its board descriptor made by the building blocks given.
std::unique_ptr<RcDesc> ChanBoard(int32_t frontEnd)
{
    auto desc = RcDesc::Digitizer();
    desc->BuildNewFrontend(frontEnd, 4);
    return desc;
}

// A channel setup published in its own list, written by name as a client
// does; requests wait for Update unless the client asks otherwise.
class ChanRig
{
public:
    ChanRig(const TRcDesc& desc, TRcChanDesc::FrontEndType kind = -1, int32_t channel = 3,
            const UTlSetupBase::Visibility& visibility = RcPublish)
        : chanDesc(kind < 0 ? TRcChanDesc(desc, desc, nullptr, channel, 1, -1)
                            : TRcChanDesc(desc, desc, nullptr, channel, 1, -1, kind)),
          setup(list, chanDesc, visibility), client(list)
    {
        list.SetAttrOption("disableUpdate", 1, nullptr);
    }

    // Coupling, impedance and full scale asked by name, then made coherent.
    int32_t Select(int32_t coupling, int32_t impedance, double volts)
    {
        client.SetLong("chCoupling", coupling, User());
        client.SetLong("chImpedance", impedance, User());
        client.SetDouble("chFullScale", volts, User());
        return setup.Update().GetCode();
    }
    int32_t User() const { return chanDesc.GetUserChanNbr(); }
    int32_t Integer(const char* name) const
    {
        int32_t value = -1;
        EXPECT_EQ(0, setup.GetInfo(name, &value).GetCode()) << name;
        return value;
    }

    UTlAttrList list{1};
    TRcChanDesc chanDesc;
    TRcChannelSetup setup;
    RcClient client;
};

TEST(TRcChannelSetup, WhatTheFrontEndOffers)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<RcDesc> desc;
        int32_t couplingMask;
        int32_t defaultImpedance;
        int32_t fullScales;
        MvFixedFS defaultFullScale;
    };
    auto noFrontEnd = std::make_unique<RcDesc>();
    noFrontEnd->BuildNewDigitizer(0, 1);
    noFrontEnd->BuildNewTimebase(0, 105, 0);
    noFrontEnd->BuildNewTrigger(0, 1);
    noFrontEnd->Option(64);
    Case cases[] = {
        {"coupling mask 0", std::move(noFrontEnd), 0x2, 1, 0, 0},
        {"50 Ohm only", ChanBoard(14), 0x8, 2, 1, 20},
        {"DC and AC at 50 Ohm", ChanBoard(2), 0x18, 2, 7, 27},
        {"both impedances", ChanBoard(12), 0x1E, 1, 10, 34},
    };
    for (Case& c : cases) {
        const int32_t channel = c.desc->GetNbrOfDigChannels() - 1;
        for (const auto visibility : {RcPublish, RcCalibration}) {
            ChanRig rig(*c.desc, -1, channel, visibility);
            ASSERT_EQ(1, rig.User()) << c.what;
            EXPECT_EQ(c.couplingMask, rig.Integer("CH1VCOUPLING")) << c.what;
            EXPECT_EQ(c.fullScales, rig.Integer("CH1VFSR #")) << c.what;
            EXPECT_EQ(c.defaultImpedance, rig.setup.GetImpedance()) << c.what;
            EXPECT_EQ(1, rig.setup.GetCoupling()) << c.what;
            EXPECT_EQ(c.defaultFullScale, rig.setup.GetFullScale(RcView::Coherent)) << c.what;
            // The calibration setup adds the crossed entries where 1 MOhm is offered.
            const bool crossed =
                visibility.GetLevel() == UTlSetupBase::Visibility::Calibration && (c.couplingMask & 0x6) != 0;
            for (const int32_t impedance : {3, 4}) {
                rig.setup.SetImpedance(impedance);
                rig.setup.Update();
                EXPECT_EQ(crossed, rig.setup.GetImpedance() == impedance) << c.what << ' ' << impedance;
            }
        }
    }
}

TEST(TRcChannelSetup, FullScalesByCouplingAndImpedance)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<RcDesc> desc;
        UTlSetupBase::Visibility visibility;
        int32_t coupling;
        int32_t impedance;
        double volts;
        MvFixedFS fullScale;
        int32_t status;
    };
    auto grounded = ChanBoard(12);
    grounded->Field("coupl", 0x1F);
    auto crossed = ChanBoard(12);
    crossed->Field("1_75VFS", 1);
    Case cases[] = {
        {"AC at 50 Ohm has 1.75 V alone", ChanBoard(5), RcPublish, 2, 2, 0.5, 23, MORVANE_WARN_SETUP_ADAPTED},
        {"DC at 50 Ohm has the 50 Ohm list", ChanBoard(5), RcPublish, 1, 2, 0.5, 20, 0},
        {"1.75 V between 1 V and 2 V goes up", ChanBoard(5), RcPublish, 1, 2, 1.75, 24,
         MORVANE_WARN_SETUP_ADAPTED},
        {"half-way takes the smaller", ChanBoard(5), RcPublish, 1, 2, 1.375, 22, 0},
        {"grounded coupling: the union", std::move(grounded), RcPublish, 0, 1, 50.0, 34, 0},
        {"50 Ohm ends at 5 V", ChanBoard(12), RcPublish, 1, 2, 50.0, 27, MORVANE_WARN_SETUP_ADAPTED},
        {"50 on a 1M entry: the AC 50 Ohm list", std::move(crossed), RcCalibration, 1, 4, 0.2, 23,
         MORVANE_WARN_SETUP_ADAPTED},
        {"impedance not offered", ChanBoard(14), RcPublish, 1, 1, 1.0, 20, MORVANE_WARN_SETUP_ADAPTED},
    };
    for (Case& c : cases) {
        ChanRig rig(*c.desc, -1, 3, c.visibility);
        // A calibration setup is not published: its requests go straight in.
        if (c.visibility.GetLevel() == UTlSetupBase::Visibility::Calibration) {
            rig.setup.SetCoupling(c.coupling);
            rig.setup.SetImpedance(c.impedance);
            EXPECT_EQ(c.status, rig.setup.Update().GetCode()) << c.what;
            EXPECT_EQ(c.fullScale, rig.setup.GetFullScale(RcView::Coherent)) << c.what;
            continue;
        }
        EXPECT_EQ(c.status, rig.Select(c.coupling, c.impedance, c.volts)) << c.what;
        EXPECT_EQ(c.fullScale, rig.setup.GetFullScale(RcView::Coherent)) << c.what;
        EXPECT_EQ(DDrChanSetupA::l_doubleFullScale[c.fullScale],
                  rig.client.Double("chFullScale", rig.User()));
    }
}

// Requests by value land on the nearest of all 42 full scales (the smaller
// on a tie), then on the nearest offered one counted in steps (the upper on
// a tie); a client's write with the update goes to the nearest offered value.
TEST(TRcChannelSetup, FullScaleCoercionAgainstNearestSearch)
{
    auto desc = ChanBoard(12);
    desc->Field("coupl", 0x1F);
    ChanRig rig(*desc);
    rig.list.InstallCoertionSetup(&rig.setup);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> exponent(-3.5, 3.0);
    const std::pair<int32_t, int32_t> inputs[] = {{1, 1}, {1, 2}, {2, 2}, {0, 1}, {2, 1}};
    for (const auto& [coupling, impedance] : inputs) {
        rig.Select(coupling, impedance, 1.0);
        std::array<bool, DDrChanSetupA::NbrFullScales> offered{};
        for (int32_t code = 0; code < DDrChanSetupA::NbrFullScales; ++code) {
            rig.client.SetDouble("chFullScale", DDrChanSetupA::l_doubleFullScale[code], rig.User());
            rig.setup.Update();
            offered[static_cast<std::size_t>(code)] = rig.setup.GetFullScale(RcView::Coherent) == code;
        }
        for (int32_t trial = 0; trial < 60; ++trial) {
            const double volts = std::pow(10.0, exponent(random));
            int32_t nearest = 0;
            for (int32_t code = 1; code < DDrChanSetupA::NbrFullScales; ++code) {
                if (std::fabs(volts - DDrChanSetupA::l_doubleFullScale[code]) <
                    std::fabs(volts - DDrChanSetupA::l_doubleFullScale[nearest])) {
                    nearest = code;
                }
            }
            int32_t expected = -1;
            for (int32_t distance = 0; expected < 0 && distance < DDrChanSetupA::NbrFullScales; ++distance) {
                if (nearest + distance < DDrChanSetupA::NbrFullScales && offered[nearest + distance]) {
                    expected = nearest + distance;
                } else if (nearest - distance >= 0 && offered[nearest - distance]) {
                    expected = nearest - distance;
                }
            }
            rig.client.SetDouble("chFullScale", volts, rig.User());
            rig.setup.Update();
            EXPECT_EQ(expected, rig.setup.GetFullScale(RcView::Coherent)) << volts;
            int32_t byValue = -1;
            for (int32_t code = 0; code < DDrChanSetupA::NbrFullScales; ++code) {
                if (offered[code] &&
                    (byValue < 0 || std::fabs(volts - DDrChanSetupA::l_doubleFullScale[code]) <
                                        std::fabs(volts - DDrChanSetupA::l_doubleFullScale[byValue]))) {
                    byValue = code;
                }
            }
            rig.list.SetAttrOption("disableUpdate", 0, nullptr);
            rig.client.SetDouble("chFullScale", volts, rig.User());
            EXPECT_EQ(byValue, rig.setup.GetFullScale(RcView::Coherent)) << volts;
            rig.list.SetAttrOption("disableUpdate", 1, nullptr);
        }
    }
}

TEST(TRcChannelSetup, BandwidthLimitsAt1MOhm)
{
    struct Case
    {
        TRcChanDesc::FrontEndType kind;
        bool reducedTo700MHz;
        int32_t at50Ohm;
        int32_t at1V;
        int32_t at10V;
    };
    const Case cases[] = {
        {4, false, 0x1D, 0x19, 0x11}, {8, false, 0x1D, 0x19, 0x19}, {12, false, 0x1D, 0x19, 0x19},
        {4, true, 0x1D, 0x1D, 0x15},  {8, true, 0x1D, 0x1D, 0x1D},
    };
    for (const Case& c : cases) {
        auto desc = ChanBoard(c.reducedTo700MHz ? 4 : 2);
        if (c.reducedTo700MHz) {
            desc->Field("bwLimit", 2, 2);
        }
        ChanRig rig(*desc, c.kind);
        rig.Select(1, 2, 1.0);
        EXPECT_EQ(c.at50Ohm, rig.Integer("CH1VBWLIMIT")) << c.kind;
        rig.Select(1, 1, 1.0);
        EXPECT_EQ(c.at1V, rig.Integer("CH1VBWLIMIT")) << c.kind;
        rig.Select(1, 1, 10.0);
        ASSERT_EQ(29, rig.setup.GetFullScale(RcView::Coherent));
        EXPECT_EQ(c.at10V, rig.Integer("CH1VBWLIMIT")) << c.kind;
        // 700 MHz is never in force where it is not offered.
        rig.client.SetDouble("chBandwidthLimit", 700e6, rig.User());
        rig.setup.Update();
        EXPECT_EQ((c.at10V & 0x4) != 0, rig.client.Double("chBandwidthLimit", rig.User()) == 700e6) << c.kind;
    }
    // Any other front end: the descriptor's list alone.
    const auto standard = ChanBoard(0);
    ChanRig rig(*standard);
    rig.Select(1, 1, 1.0);
    EXPECT_EQ(0x1D, rig.Integer("CH1VBWLIMIT"));
}

TEST(TRcChannelSetup, InformationItems)
{
    const auto desc = ChanBoard(2);
    const ChanRig rig(*desc);
    enum Written
    {
        Nothing,
        Integer,
        Real
    };
    struct Case
    {
        const char* name;
        int32_t status;
        Written written;
        double value;
    };
    const Case cases[] = {
        {"CH1VFSR #", 0, Integer, 7},
        {"CH1VFSR#", 0, Integer, 7},
        {"CH1VFSR 0", 0, Real, 0.05},
        {"CH1VFSR 6", 0, Real, 5.0},
        {"CH1VFSR 7", 0, Nothing, 0},
        {"CH1VFSR -1", 0, Nothing, 0},
        {"CH1VFSR", 0, Nothing, 0},
        {"CHVFSR", 0, Nothing, 0},
        {"CHVFSR 1", 0, Real, 0.1},
        {"CH1VOFFRANGE #", 0, Integer, 7},
        {"CH1VOFFRANGE 0", 0, Real, 2.0},
        {"CH1VOFFRANGE 4", 0, Real, 5.0},
        {"CHVOFFRANGE", 0, Nothing, 0},
        // The channels of a joined instrument count on past 9.
        {"CH10VFSR 0", 0, Real, 0.05},
        {"CH12VFSR 6", 0, Real, 5.0},
        {"CH10VFSR #", 0, Integer, 7},
        {"CH11VOFFRANGE 4", 0, Real, 5.0},
        {"CH100VOFFRANGE 0", 0, Real, 2.0},
        // An external trigger input has a negative number.
        {"CH-1VFSR 0", 0, Real, 0.05},
        {"CH-1VFSR 6", 0, Real, 5.0},
        {"CH-1VFSR #", 0, Integer, 7},
        {"CH-2VOFFRANGE 4", 0, Real, 5.0},
        {"CH-1VFSR 7", 0, Nothing, 0},
        {"CH1VCOUPLING", 0, Integer, 0x18},
        {"CH1VBWLIMIT", 0, Integer, 0x1D},
        {"CH1VFS", MORVANE_ERROR_PARAM_STRING_INVALID, Nothing, 0},
        {"CH", MORVANE_ERROR_PARAM_STRING_INVALID, Nothing, 0},
        {"", MORVANE_ERROR_PARAM_STRING_INVALID, Nothing, 0},
    };
    for (const Case& c : cases) {
        unsigned char out[8];
        std::memset(out, 0xA5, sizeof out);
        EXPECT_EQ(c.status, rig.setup.GetInfo(c.name, out).GetCode()) << c.name;
        if (c.written == Nothing) {
            EXPECT_EQ(0xA5A5A5A5A5A5A5A5u, [&] {
                uint64_t bits = 0;
                std::memcpy(&bits, out, sizeof bits);
                return bits;
            }()) << c.name;
        } else if (c.written == Integer) {
            int32_t value = 0;
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(c.value, value) << c.name;
        } else {
            double value = 0;
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(c.value, value) << c.name;
        }
    }
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, rig.setup.GetInfo(nullptr, nullptr).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2, rig.setup.GetInfo("CH1VBWLIMIT", nullptr).GetCode());
    EXPECT_EQ(-2, rig.setup.ExtractFScaleIndex(nullptr));
}

TEST(TRcChannelSetup, OffsetWithinTheRangeOfTheFullScale)
{
    const auto desc = ChanBoard(2);
    ChanRig rig(*desc);
    rig.Select(1, 2, 5.0);
    rig.client.SetDouble("chOffset", 9.0, rig.User());
    EXPECT_EQ(0, rig.setup.Update().GetCode()) << "a clamped offset is not reported";
    EXPECT_EQ(5.0, rig.client.Double("chOffset", rig.User()));
    rig.client.SetDouble("chFullScale", 0.5, rig.User());
    rig.setup.Update();
    EXPECT_EQ(2.0, rig.client.Double("chOffset", rig.User()));
    // A full scale without an offset range allows 0 V only.
    ChanRig fixed(*desc, 17);
    fixed.client.SetDouble("chOffset", 0.3, fixed.User());
    fixed.setup.Update();
    EXPECT_EQ(0.0, fixed.client.Double("chOffset", fixed.User()));
    // An external input shows no offset; its calibration setup has 2 V.
    auto trigger = ChanBoard(2);
    trigger->BuildNewTrigger(3, 1);
    const ChanRig input(*trigger, -1, ChanTrigger);
    ASSERT_EQ(ChanTrigger, input.User());
    EXPECT_FALSE(input.client.Has("chOffset", ChanTrigger));
    EXPECT_TRUE(input.client.Has("chCoupling", ChanTrigger));
    const ChanRig calibration(*trigger, -1, ChanTrigger, RcCalibration);
    double range = 0.0;
    calibration.setup.GetInfo("CH1VOFFRANGE 0", &range);
    EXPECT_EQ(2.0, range);
    input.setup.GetInfo("CH1VOFFRANGE 0", &range);
    EXPECT_EQ(0.0, range);
}

// A bandwidth limit of 5 MHz asks for a limit: it takes the narrowest one
// offered, 20 MHz, whether it waits for the setup's update (as in a
// configuration) or is applied at once, and never the limit 0, which is
// none.
TEST(TRcChannelSetup, APositiveBandwidthLimitNeverTurnsTheLimitOff)
{
    auto desc = ChanBoard(2);
    desc->BuildNewDigitizer(1, 1);
    for (const bool heldBack : {true, false}) {
        SCOPED_TRACE(heldBack ? "held back" : "at once");
        ChanRig rig(*desc);
        rig.client.SetDouble("chFullScale", 0.5, rig.User());
        rig.setup.SetOldCouplAndImp(3);
        rig.setup.Update();
        ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", heldBack ? 1 : 0, nullptr).GetCode());
        for (const double asked : {5e6, 1e6, 10e6}) {
            rig.client.SetDouble("chBandwidthLimit", 0.0, rig.User());
            rig.setup.Update();
            rig.client.SetDouble("chBandwidthLimit", asked, rig.User());
            rig.setup.Update();
            EXPECT_EQ(20e6, rig.client.Double("chBandwidthLimit", rig.User())) << asked;
        }
    }
}

TEST(TRcChannelSetup, CalibrationListsAndCodings)
{
    auto desc = ChanBoard(2);
    desc->BuildNewDigitizer(1, 1);
    ChanRig rig(*desc);
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    ASSERT_EQ(7, rig.setup.ListFScalesForCalibration(fullScales));
    EXPECT_EQ((std::vector<MvFixedFS>{27, 24, 22, 20, 17, 15, 13}),
              std::vector<MvFixedFS>(fullScales, fullScales + 7));
    MvBandWidthLimit limits[TRcChannelSetup::NbrBandwidthLimits] = {};
    ASSERT_EQ(4, rig.setup.ListBWLimitsForCalibration(limits));
    EXPECT_EQ((std::vector<MvBandWidthLimit>{0, 2, 3, 4}), std::vector<MvBandWidthLimit>(limits, limits + 4));
    EXPECT_EQ(4, rig.setup.SetBandWidthLimitForTrigCal()) << "the narrowest offered: 20 MHz";
    EXPECT_EQ(0, rig.setup.SetOldCouplAndImp(4).GetCode());
    rig.setup.Update();
    EXPECT_EQ(4, rig.setup.GetOldCouplAndImp());
    EXPECT_EQ(0, rig.setup.GetCalImpIndex());
    rig.client.SetDouble("chFullScale", 0.5, rig.User());
    rig.client.SetDouble("chBandwidthLimit", 0.0, rig.User());
    rig.setup.SetOldCouplAndImp(3);
    rig.setup.Update();
    EXPECT_EQ("FS 0.50[V] InputA DC 50 BW 0[MHz]", rig.setup.GetSettingsInfo());
    rig.client.SetDouble("chBandwidthLimit", 20e6, rig.User());
    rig.setup.Update();
    EXPECT_EQ("FS 0.50[V] InputA DC 50 BW 20[MHz]", rig.setup.GetSettingsInfo());
    EXPECT_FALSE(rig.client.Has("NBRADCBITS", rig.User()));
    EXPECT_EQ(VI_ERROR_PARAMETER1, rig.setup.SetOffsetRange(42, 1.0).GetCode());
    EXPECT_EQ(0, rig.setup.SetOffsetRange(20, 0.01).GetCode());
    double range = 0.0;
    rig.setup.GetInfo("CH1VOFFRANGE 3", &range);
    EXPECT_EQ(0.01f, static_cast<float>(range));
    // 1 MOhm calibration values, unless the 50 Ohm ones serve for both.
    const auto bothDesc = ChanBoard(12);
    ChanRig both(*bothDesc);
    both.setup.SetImpedance(1);
    both.setup.Update();
    EXPECT_EQ(1, both.setup.GetCalImpIndex());
    auto standardDesc = ChanBoard(0);
    ChanRig standard(*standardDesc);
    standard.setup.SetImpedance(1);
    standard.setup.Update();
    EXPECT_EQ(1, standard.setup.GetImpedance());
    EXPECT_EQ(0, standard.setup.GetCalImpIndex());
}

TEST(TRcChannelSetup, CopyOutlivesTheSetupItCameFrom)
{
    const auto desc = ChanBoard(12);
    UTlAttrList list(1);
    RcClient client(list);
    const TRcChanDesc chanDesc(*desc, *desc, nullptr, 3, 1, -1);
    TRcChannelSetup copy(list, chanDesc, RcCalibration);
    {
        TRcChannelSetup user(list, chanDesc, RcPublish);
        client.SetDouble("chFullScale", 10.0, ChanUser);
        client.SetLong("chCoupling", 2, ChanUser);
        client.SetDouble("chOffset", -1.5, ChanUser);
        user.Update();
        user.SaveSetup();
        copy.Copy(user);
    }
    EXPECT_FALSE(client.Has("chFullScale", ChanUser));
    EXPECT_FALSE(client.Has("chType", ChanUser));
    EXPECT_EQ(29, copy.GetFullScale(RcView::Saved));
    EXPECT_EQ(2, copy.GetCoupling());
    copy.SetImpedance(2);
    copy.Update();
    EXPECT_EQ(27, copy.GetFullScale(RcView::Coherent));
    EXPECT_FALSE(copy.IsCalibrating()) << "the calibration mark comes with the copy";
}

// A channel descriptor of another family may carry codes outside the
// tables: they are left out, never used as indexes.
TEST(TRcChannelSetup, CodesOutsideTheTables)
{
    const TRcChanDesc::FullScaleMap fullScales{{-3, 22}, {13, 22}, {22, 60}, {50, 22}, {24, -1}};
    const TRcChanDesc odd("Odd", 1, 0x18, fullScales, fullScales, false, false, 0, false, {2, 9, -1}, 8, 5.0,
                          0x10000, 1000, true, false, true);
    UTlAttrList list(1);
    RcClient client(list);
    TRcChannelSetup setup(list, odd, RcPublish);
    list.InstallCoertionSetup(&setup);
    int32_t count = 0;
    setup.GetInfo("CH0VFSR #", &count);
    EXPECT_EQ(3, count);
    EXPECT_EQ(24, setup.GetFullScale(RcView::Coherent));
    double range = -1.0;
    setup.GetInfo("CH0VOFFRANGE 1", &range);
    EXPECT_EQ(0.0, range) << "no range from a code outside the table";
    EXPECT_EQ(0, client.SetDouble("chOffset", 0.0, 0));
    EXPECT_EQ(0x5, [&] {
        int32_t mask = 0;
        setup.GetInfo("CH0VBWLIMIT", &mask);
        return mask;
    }());
}

TEST(TRcChanDesc, VoltsPerCodeOfTheLoadedFullScale)
{
    struct Case
    {
        MvReadType readType;
        int32_t digitizer;
        double gain;
    };
    const Case cases[] = {
        {ReadInt8, 0, 1.0 / 256},   {ReadInt16, 0, 1.0 / 65536},  {ReadInt32, 0, std::ldexp(1.0, -32)},
        {ReadReal64, 0, 1.0 / 256}, {ReadReal64, 1, 1.0 / 65536}, {ReadInt8, 1, 1.0 / 256},
        {7, 0, 1.0 / 65536},        {-1, 1, 1.0 / 65536},
    };
    for (const Case& c : cases) {
        auto desc = ChanBoard(2);
        desc->BuildNewDigitizer(c.digitizer, 1);
        TRcChanDesc chanDesc(*desc, *desc, nullptr, 3, 1, -1);
        EXPECT_EQ(1.0, chanDesc.GetVGain(c.readType)) << "no setup";
        UTlAttrList list(1);
        TRcChannelSetup user(list, chanDesc, RcPublish);
        TRcChannelSetup calibration(list, chanDesc, RcCalibration);
        chanDesc.SetDigSetupP(&calibration, RcCalibration);
        EXPECT_EQ(1.0, chanDesc.GetVGain(c.readType)) << "a calibration setup is not the user's";
        chanDesc.SetDigSetupP(&user, RcPublish);
        EXPECT_EQ(&user, chanDesc.GetDigSetupUserP());
        EXPECT_EQ(&calibration, chanDesc.GetDigSetupCalP());
        RcClient client(list);
        client.SetDouble("chFullScale", 1.0, ChanUser);
        EXPECT_EQ(5.0 * c.gain, chanDesc.GetVGain(c.readType)) << "the loaded 5 V until saved";
        user.SaveSetup();
        EXPECT_EQ(c.gain, chanDesc.GetVGain(c.readType)) << c.readType << ' ' << c.digitizer;
    }
}

} // namespace
