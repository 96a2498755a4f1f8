#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "TRcBoardConfKX996.h"
#include "TRcDescTestSupport.h"
#include "TRcFamilySb1.h"

namespace {

// The sync-bus-1 family installs the internal-clock scales as the library
// does when it loads; the hook found before comes back afterwards.
class TRcDescScale : public ::testing::Test
{
protected:
    TRcDescScale() : m_previous(TRcDesc::SetFreqScalesHook(nullptr)) { TRcFamilySb1::Register(); }
    ~TRcDescScale() override { TRcDesc::SetFreqScalesHook(m_previous); }

    // A KX996 image: no demultiplexer, digitizer type 3.
    static RcImage Kx996(uint32_t notRevA, uint32_t lowFreqInterleave)
    {
        RcImage image = RcDigitizerImage();
        image.Field(36, 0, 8, 3).Field(58, 9, 1, notRevA).Field(58, 8, 1, lowFreqInterleave);
        return image;
    }

    TRcDesc::FreqScalesHook m_previous;
};

bool SameScale(const TRcFreqScale& a, const TRcFreqScale& b)
{
    return a.minFreq == b.minFreq && a.maxFreq == b.maxFreq && a.pllFreq == b.pllFreq &&
           a.stepFreq == b.stepFreq && a.adcClockMode == b.adcClockMode && a.vcoDivider == b.vcoDivider &&
           a.sparserBin == b.sparserBin && a.sparserFive == b.sparserFive && a.sparserDec == b.sparserDec &&
           a.interleave == b.interleave && a.reserved1 == b.reserved1 && a.reserved2 == b.reserved2;
}

TEST_F(TRcDescScale, SyncBus1BoardsTakeTheirFamilysScales)
{
    struct Case
    {
        uint32_t notRevA;
        uint32_t lowFreqInterleave;
        int32_t boardType;
        int32_t firstCount;
        int32_t firstVcoDivider;
    };
    const Case cases[] = {{0, 0, -4, 25, 1}, {1, 0, -3, 25, 0}, {0, 1, -4, 26, 1}, {1, 1, -3, 26, 1}};
    for (const Case& c : cases) {
        const auto desc = RcDecoded(Kx996(c.notRevA, c.lowFreqInterleave));
        ASSERT_EQ(c.boardType, desc->GetBoardType());
        desc->DecodeFromRaw(Kx996(c.notRevA, c.lowFreqInterleave).data());
        for (int32_t factor = 0; factor < 3; ++factor) {
            const std::vector<TRcFreqScale>& scales = desc->GetIntCkScale(factor, false);
            int32_t count = 0;
            const TRcFreqScale* const table = TRcBoardConfKX996::GetFreqScales(*desc, factor, &count);
            ASSERT_EQ(static_cast<std::size_t>(c.firstCount + factor), scales.size())
                << c.notRevA << c.lowFreqInterleave << ' ' << factor << ": decoding twice adds nothing";
            for (std::size_t row = 0; row < scales.size(); ++row) {
                EXPECT_TRUE(SameScale(table[row], scales[row])) << row;
            }
            EXPECT_EQ(c.firstVcoDivider, scales.front().vcoDivider);
            EXPECT_EQ(100.0, scales.front().minFreq);
        }
        EXPECT_TRUE(desc->GetIntCkScale(3, false).empty());
        EXPECT_TRUE(desc->GetIntCkScale(-1, true).empty());
    }
}

TEST_F(TRcDescScale, OtherBoardsAndAMissingFamilyHaveNoInternalScales)
{
    RcImage image = Kx996(0, 0);
    image.Field(36, 0, 8, 1);
    EXPECT_TRUE(RcDecoded(image)->GetIntCkScale(2, false).empty()) << "board type -6";
    TRcDesc::SetFreqScalesHook(nullptr);
    EXPECT_TRUE(RcDecoded(Kx996(0, 0))->GetIntCkScale(2, false).empty());
}

TEST_F(TRcDescScale, ExternalClockSteps)
{
    for (const uint32_t combination : {0u, 11u, 12u, 14u, 13u}) {
        RcImage image = RcDigitizerImage();
        image.Field(44, 8, 8, combination);
        const auto desc = RcDecoded(image);
        desc->DecodeFromRaw(image.data());
        const bool fineUnusable = combination == 11 || combination == 12 || combination == 14;
        for (int32_t factor = 0; factor < 3; ++factor) {
            const std::vector<TRcExtCkScale>& steps = desc->GetExtCkScale(factor);
            ASSERT_EQ(22u, steps.size()) << combination << ' ' << factor;
            for (std::size_t step = 0; step < steps.size(); ++step) {
                const TRcExtCkScale& s = steps[step];
                const bool usable = factor == 0 || !fineUnusable || step >= 17;
                EXPECT_EQ(usable, s.usable) << combination << ' ' << factor << ' ' << step;
                if (!usable) {
                    EXPECT_EQ((std::array<int32_t, 3>{-1, -1, -1}),
                              (std::array<int32_t, 3>{s.binExponent, s.fiveExponent, s.decExponent}));
                    continue;
                }
                EXPECT_DOUBLE_EQ(s.ratio, std::ldexp(1.0, -s.binExponent) * std::pow(10.0, -s.decExponent));
                EXPECT_EQ((std::array<int32_t, 6>{-1, -1, 0, -1, -100, 0}),
                          (std::array<int32_t, 6>{s.reserved1, s.reserved2, s.fiveExponent, s.reserved3,
                                                  s.reserved4, s.state}));
            }
        }
        const std::vector<TRcExtCkScale>& steps = desc->GetExtCkScale(1);
        EXPECT_EQ(1.25e-7, steps.front().ratio);
        EXPECT_EQ(0.05, steps[17].ratio);
        EXPECT_EQ(1.0, steps.back().ratio);
        EXPECT_EQ(0, steps.back().binExponent);
        EXPECT_TRUE(desc->GetExtCkScale(3).empty());
    }
}

} // namespace
