#include "CommaLocale.h"
#include "IS_ChannelInfo.h"
#include "IS_RoundToDigits.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

struct RoundingCase
{
    double x;
    int32_t digits;
    int32_t maxDecimals;
    double expected;
};

// Made by Python's decimal module: floor(x × 10^p + 0.5) / 10^p computed
// exactly, with p from math.log10 as the rounding takes it, x kept when
// 10.0 ** p overflows. Random values over the whole range of doubles (both
// the exact two-double path and the digit path), exact ties, and the
// documented examples.
constexpr RoundingCase OracleCases[] = {
    {0x1.3c0ca428c59ddp+0, 12, -1, 0x1.3c0ca428c1d2bp+0},
    {0x1.edd3c07fb4c93p+6, 12, -1, 0x1.edd3c07faed94p+6},
    {0x1.3333333333334p-2, 12, -1, 0x1.3333333333333p-2},
    {-0x1.8000000000000p+0, 1, -1, -0x1.0000000000000p+0},
    {0x1.4000000000000p+1, 1, -1, 0x1.8000000000000p+1},
    {-0x1.4000000000000p+1, 1, -1, -0x1.0000000000000p+1},
    {0x1.0000000000000p-3, 2, -1, 0x1.0a3d70a3d70a4p-3},
    {-0x1.0000000000000p-3, 2, -1, -0x1.eb851eb851eb8p-4},
    {0x1.56e1fc2f8f359p-997, 12, -1, 0x1.56e1fc2f8f359p-997},
    {0x1.fffffffffffffp+1023, 12, -1, 0x1.fffffffffd2acp+1023},
    {0x0.0000000000001p-1022, 12, -1, 0x0.0000000000001p-1022},
    {0x1.d1a94a1fff000p+39, 12, -1, 0x1.d1a94a2000000p+39},
    {-0x1.d1a94a1fff000p+39, 12, -1, -0x1.d1a94a1ffe000p+39},
    {0x1.921f9f01b866ep+1, 10, 2, 0x1.91eb851eb851fp+1},
    {-0x1.41205bc01a36ep-8, 3, 2, 0x0.0p+0},
    {0x1.e240c9fbe76c9p+16, 12, 0, 0x1.e241000000000p+16},
    {0x1.0000000000000p+0, 12, -1, 0x1.0000000000000p+0},
    {0x1.0624dd2f1a9fcp-10, 12, -1, 0x1.0624dd2f1a9fcp-10},
    {0x1.5666666666666p+1, 3, -1, 0x1.55c28f5c28f5cp+1},
    {0x1.0147ae147ae14p+0, 3, -1, 0x1.0000000000000p+0},
    {0x1.872b0d32d0767p-35, 6, 12, 0x1.83073119f21d8p-35},
    {-0x1.978065add8808p-24, 10, 6, 0x0.0p+0},
    {-0x1.6bec25206f224p+21, 1, 2, -0x1.6e36000000000p+21},
    {-0x1.5e5c00bd84c67p-1016, 6, -1, -0x1.5e5c00bd84c67p-1016},
    {0x1.ed6672e82422bp-972, 3, -1, 0x1.ed90361455e1ap-972},
    {-0x1.51f951e92326cp+26, 15, -1, -0x1.51f951e92326ep+26},
    {-0x1.52ba6180ed8b4p+966, 3, -1, -0x1.529fd136dd692p+966},
    {-0x1.0b1d83abaa8dep+990, 3, 2, -0x1.0aaafc196a4c8p+990},
    {-0x1.bd07e983d9091p-1017, 6, 12, 0x0.0p+0},
    {-0x1.2cb7fefd13c55p-975, 12, -1, -0x1.2cb7fefd14cd8p-975},
    {0x0.5b74757e58a14p-1022, 15, 12, 0x0.0p+0},
    {0x1.f8b8270fd0302p-14, 6, -1, 0x1.f8b7a60de0015p-14},
    {-0x1.c36eb51d2c56ap-1000, 3, 6, 0x0.0p+0},
    {-0x1.0614f430ef23cp-1006, 10, -1, -0x1.0614f430ef23cp-1006},
    {0x1.07844018b6c9ap+992, 3, 2, 0x1.079c1b436624ep+992},
    {-0x1.07c17a721ed8fp+991, 15, 12, -0x1.07c17a721ed99p+991},
    {0x1.fca983bc2d9e7p+38, 10, 12, 0x1.fca983bbf0000p+38},
    {-0x1.dfba86160fa5ap-985, 12, 6, 0x0.0p+0},
    {0x1.345f84c724b48p+1002, 12, -1, 0x1.345f84c72476ap+1002},
    {-0x1.a5d3492abf226p-19, 3, 12, -0x1.a5719416f8bffp-19},
    {0x1.602d130b7637dp+1014, 15, 2, 0x1.602d130b76382p+1014},
    {-0x1.12f1e169ac380p+1011, 1, -1, -0x1.d2a1be4048f90p+1010},
    {-0x1.62afd0a745796p+14, 15, -1, -0x1.62afd0a745799p+14},
    {0x1.056b927cc9423p+90, 3, -1, 0x1.048fd83776286p+90},
    {-0x1.53e5bd5788c25p+964, 15, -1, -0x1.53e5bd5788c29p+964},
    {-0x1.6099ef698155ep+964, 12, -1, -0x1.6099ef6982e8cp+964},
    {0x1.b7658aacbbac4p-966, 1, -1, 0x1.df006db9e5a22p-966},
    {0x1.e854bdc8cb0f6p+97, 6, -1, 0x1.e854a2167ece8p+97},
    {-0x1.eac02f973266fp-30, 3, -1, -0x1.ec080d54fc2a9p-30},
    {0x1.b529c9e56f13dp+990, 6, 12, 0x1.b52a038a3d752p+990},
    {-0x1.369a028372dd3p+1000, 1, 2, -0x1.ddd4baa009303p+999},
    {-0x1.0e27c3230b79ap-985, 6, -1, -0x1.0e27aa74bfcd9p-985},
    {-0x0.000000001b118p-1022, 15, -1, -0x0.000000001b118p-1022},
    {-0x1.6be21d784990cp+23, 15, 2, -0x1.6be21d75c28f6p+23},
    {-0x1.5581a5f429f12p+1014, 15, 6, -0x1.5581a5f429f18p+1014},
    {-0x1.d5aebc45a8469p+983, 3, -1, -0x1.d5ba1a027e2d9p+983},
    {0x1.5f3d6ce275af8p+19, 6, 2, 0x1.5f3d600000000p+19},
    {-0x1.84895f4924fcep+94, 10, 2, -0x1.84895f4a1deb9p+94},
    {0x1.8487fda15ea8dp+1008, 3, 2, 0x1.843cd7a207772p+1008},
    {0x1.0f8774086ec58p-8, 3, -1, 0x1.0f51ac9afe1dap-8},
    {-0x0.0000000037401p-1022, 12, -1, -0x0.0000000037401p-1022},
    {-0x1.92e485cdfe53ap-1005, 1, -1, -0x1.b6e3d22865634p-1005},
    {-0x0.000095f6f61d6p-1022, 3, 12, 0x0.0p+0},
    {-0x0.000000000058cp-1022, 6, -1, -0x0.000000000058cp-1022},
    {-0x1.6c8976da95e0ap-27, 6, 2, 0x0.0p+0},
    {0x0.000000d9499e5p-1022, 3, 12, 0x0.0p+0},
    {0x1.2f9574a8695f9p-15, 3, -1, 0x1.2faae876767eep-15},
    {0x1.89ab6589acbd8p-1001, 10, 6, 0x0.0p+0},
    {0x1.18d2896ab44b9p+31, 12, 6, 0x1.18d2896ab3333p+31},
    {0x1.4352e9f9a0450p+36, 1, -1, 0x1.4f46b04000000p+36},
    {0x1.3203fb789ad9bp-986, 15, 6, 0x0.0p+0},
    {0x1.3087750b642a9p-967, 1, 6, 0x0.0p+0},
    {-0x1.83b02d5a2814cp+6, 10, -1, -0x1.83b02d59d55e7p+6},
    {0x1.8565938f65e4cp-3, 12, 6, 0x1.85657fb69984ap-3},
    {-0x1.07d3edcd8b955p-1010, 15, 2, 0x0.0p+0},
    {-0x1.c2fb54fa32e50p-97, 3, 2, 0x0.0p+0},
    {0x1.43565f400e11ep+1015, 3, 2, 0x1.42ff2816e5b60p+1015},
    {-0x1.2faa277d4ee3dp-981, 10, -1, -0x1.2faa277d60537p-981},
    {0x0.0000000002574p-1022, 10, -1, 0x0.0000000002574p-1022},
    {-0x1.1b2c97589f824p+989, 6, -1, -0x1.1b2ca6036619dp+989},
    {-0x1.1a40dbf93b0bcp-11, 6, 12, -0x1.1a40eb4f1055ep-11},
    {0x1.14a2d7a4d9323p+21, 6, -1, 0x1.14a2c00000000p+21},
    {0x1.2d38113266eebp-33, 6, -1, 0x1.2d385258f2009p-33},
    {0x1.e469fcb3ac5b5p-18, 15, -1, 0x1.e469fcb3ac5b4p-18},
    {-0x1.43af2c0170ef3p+73, 12, 2, -0x1.43af2c0171510p+73},
    {-0x1.a3c2a3787dea3p-981, 12, 6, 0x0.0p+0},
    {0x0.000042ea4f78bp-1022, 10, -1, 0x0.000042ea4f78bp-1022},
    {-0x1.c342fb443427cp-1014, 3, -1, -0x1.c16c5c5253575p-1014},
    {-0x1.2473bfc3364c0p+36, 3, 6, -0x1.246f6f1000000p+36},
    {0x1.7fa1ebede8c8bp+966, 6, 12, 0x1.7fa1f10d257d9p+966},
    {0x1.4a45daa343af4p-978, 6, 6, 0x0.0p+0},
    {0x1.c079cfbe49a6dp-31, 12, 12, 0x1.c099ca5e12d0bp-31},
    {-0x1.1f764a31fd6e9p+970, 10, 12, -0x1.1f764a32246cdp+970},
    {-0x1.16d7f05ee0866p-981, 12, -1, -0x1.16d7f05ee0f1cp-981},
    {-0x1.1918cb50eb48fp+979, 1, 2, -0x1.2ca010a56f795p+979},
    {-0x1.76606b1102eacp-965, 12, -1, -0x1.76606b11027b7p-965},
    {0x1.e1a6611ce1025p+34, 10, -1, 0x1.e1a6611c80000p+34},
    {-0x1.ccbd5d2c05578p+996, 3, -1, -0x1.ce8a5671f46a0p+996},
    {-0x1.18fd95da7c34fp+22, 3, 6, -0x1.18c3000000000p+22},
    {-0x0.0000198c502a1p-1022, 3, -1, -0x0.0000198c502a1p-1022},
    {-0x1.b192db5fd39dep-36, 15, -1, -0x1.b192db5fd39e2p-36},
    {-0x1.728ce97d2a572p-973, 3, -1, -0x1.71eac23cd2a70p-973},
    {0x1.5de26808186dbp+997, 12, 12, 0x1.5de268081b4d2p+997},
    {-0x1.b217ec2057c15p+6, 6, 12, -0x1.b2178d4fdf3b6p+6},
    {-0x1.228260ee9dc09p+52, 12, -1, -0x1.228260ee9e670p+52},
    {-0x1.577fb4bcc0c0ap-17, 3, -1, -0x1.56415534e5baep-17},
    {0x1.f9a7b49ad0a14p+93, 6, -1, 0x1.f9a7cf66eabf1p+93},
    {-0x1.8b4c26abed081p-11, 12, -1, -0x1.8b4c26abedfdfp-11},
    {0x1.e43ce84f30ffbp-79, 15, -1, 0x1.e43ce84f30ffbp-79},
    {0x1.8a1a242022cc7p-56, 6, -1, 0x1.8a1a0de3537f6p-56},
    {-0x1.52d4a9d62dad4p-22, 15, -1, -0x1.52d4a9d62dad4p-22},
    {-0x1.d2eb6dbbe4d12p-996, 6, -1, -0x1.d2eb3b7962c86p-996},
    {0x1.c62ed50cc8b14p-43, 12, -1, 0x1.c62ed50cc544fp-43},
    {0x0.0000020fc2be2p-1022, 3, 6, 0x0.0p+0},
    {-0x1.5e94fb321d977p+992, 1, -1, -0x1.6ef96451f2939p+992},
    {-0x1.91c8238dffdf9p-1008, 1, 12, 0x0.0p+0},
    {-0x0.01baf294f0289p-1022, 12, 2, 0x0.0p+0},
    {0x1.47da17a7452e8p+1019, 10, -1, 0x1.47da17a701101p+1019},
    {-0x0.002e924c01d5ep-1022, 15, 6, 0x0.0p+0},
    {0x1.3a0394d77c2c8p+966, 6, -1, 0x1.3a038e8cf7054p+966},
    {0x1.f1d3bccd171efp-11, 6, -1, 0x1.f1d3c25f608dbp-11},
    {0x0.5c484d239f534p-1022, 6, 12, 0x0.0p+0},
    {0x1.48902a288e8ffp+25, 15, 12, 0x1.48902a288e905p+25},
    {-0x1.2e8bae9258e47p+87, 15, -1, -0x1.2e8bae9258e50p+87},
    {0x1.8ac4d5c05bd7dp-87, 10, 2, 0x0.0p+0},
    {-0x1.8caf714102931p-1004, 12, 6, 0x0.0p+0},
    {-0x1.89249400955bfp+963, 10, -1, -0x1.892493fe15588p+963},
    {-0x1.16a77beef281bp+1015, 12, -1, -0x1.16a77beef273bp+1015},
    {-0x1.9c140515412a5p-7, 1, 2, -0x1.47ae147ae147bp-7},
    {0x1.612db04a87660p+997, 6, -1, 0x1.612da1de63088p+997},
    {0x1.748225257a363p+0, 3, 2, 0x1.75c28f5c28f5cp+0},
    {-0x1.735cc7fdd0c32p+971, 1, -1, -0x1.80cce21b6ff77p+971},
    {0x1.d908fa7bfb281p+51, 15, -1, 0x1.d908fa7bfb280p+51},
    {0x1.8d9424ff7b78ep+7, 15, -1, 0x1.8d9424ff7b780p+7},
    {-0x1.2e36931581b8ep-972, 3, -1, -0x1.2e793d3ba2587p-972},
    {-0x1.2cd684fd2929cp-13, 12, 6, -0x1.2be48a58b3f64p-13},
    {0x1.8d6def8df891dp-88, 15, -1, 0x1.8d6def8df8922p-88},
    {0x1.543ec504965cdp+1000, 1, 6, 0x1.ddd4baa009303p+999},
    {-0x1.e1e2ba17af5f4p+1005, 6, 2, -0x1.e1e2c4ddce527p+1005},
    {-0x1.721a20dc19701p-975, 10, -1, -0x1.721a20dc050f6p-975},
    {0x1.cceec00000000p+15, 7, -1, 0x1.cceec28f5c28fp+15},
    {-0x1.ab0df00000000p+18, 4, -1, -0x1.ab0d000000000p+18},
    {0x1.6b33b00000000p+13, 7, -1, 0x1.6b33ae147ae14p+13},
    {0x1.3a8b300000000p+15, 7, -1, 0x1.3a8b2e147ae14p+15},
    {0x1.a540600000000p+12, 7, -1, 0x1.a5405e353f7cfp+12},
    {0x1.009a900000000p+13, 4, -1, 0x1.0098000000000p+13},
    {-0x1.b000a00000000p+12, 7, -1, -0x1.b0009fbe76c8bp+12},
    {0x1.68fe300000000p+16, 7, -1, 0x1.68fe30a3d70a4p+16},
    {-0x1.1286500000000p+15, 7, -1, -0x1.128651eb851ecp+15},
    {-0x1.2bee600000000p+12, 4, -1, -0x1.2bf0000000000p+12},
    {0x1.0498d00000000p+17, 4, -1, 0x1.048c000000000p+17},
    {0x1.4cc4c00000000p+14, 4, -1, 0x1.4cd0000000000p+14},
    {0x1.1d36200000000p+15, 7, -1, 0x1.1d361eb851eb8p+15},
    {-0x1.8196700000000p+13, 12, -1, -0x1.8196700000000p+13},
    {0x1.2deef00000000p+13, 2, -1, 0x1.2f20000000000p+13},
    {0x1.b58ae00000000p+17, 2, -1, 0x1.adb0000000000p+17},
    {-0x1.f98e200000000p+14, 2, -1, -0x1.f400000000000p+14},
    {-0x1.e5af700000000p+17, 4, -1, -0x1.e5be000000000p+17},
    {-0x1.c6d6a00000000p+18, 7, -1, -0x1.c6d6a00000000p+18},
    {0x1.5ac6800000000p+16, 7, -1, 0x1.5ac6800000000p+16},
    {-0x1.69bcd00000000p+14, 7, -1, -0x1.69bcccccccccdp+14},
    {0x1.7bb0c00000000p+16, 7, -1, 0x1.7bb0c00000000p+16},
    {0x1.fb0b600000000p+12, 12, -1, 0x1.fb0b600000000p+12},
    {-0x1.a411c00000000p+15, 7, -1, -0x1.a411bd70a3d71p+15},
    {-0x1.d3a7200000000p+13, 4, -1, -0x1.d380000000000p+13},
    {-0x1.52e4800000000p+16, 2, -1, -0x1.53d8000000000p+16},
    {-0x1.ca6f100000000p+16, 12, -1, -0x1.ca6f100000000p+16},
    {0x1.a92d400000000p+11, 4, -1, 0x1.a920000000000p+11},
    {-0x1.1c19800000000p+11, 12, -1, -0x1.1c19800000000p+11},
    {-0x1.77cca00000000p+15, 12, -1, -0x1.77cca00000000p+15},
    {0x1.1039c00000000p+14, 4, -1, 0x1.1030000000000p+14},
    {-0x1.d488f00000000p+13, 7, -1, -0x1.d488f5c28f5c3p+13},
    {-0x1.abbb400000000p+17, 4, -1, -0x1.abbc000000000p+17},
    {0x1.466bb00000000p+13, 4, -1, 0x1.4690000000000p+13},
    {-0x1.aecc500000000p+18, 12, -1, -0x1.aecc500000000p+18},
    {0x1.6971600000000p+13, 12, -1, 0x1.6971600000000p+13},
    {0x1.9ba8200000000p+14, 2, -1, 0x1.9640000000000p+14},
    {0x1.0a2e100000000p+17, 2, -1, 0x1.1170000000000p+17},
    {0x1.b80ce00000000p+16, 2, -1, 0x1.adb0000000000p+16},
    {-0x1.f960e00000000p+12, 2, -1, -0x1.fa40000000000p+12},
};

} // namespace

TEST(IS_RoundToDigitsTest, AgreesWithExactDecimalArithmetic)
{
    for (const RoundingCase& item : OracleCases) {
        EXPECT_EQ(item.expected, IS_RoundToDigits(item.x, item.digits, item.maxDecimals))
            << std::hexfloat << item.x << " " << item.digits << " " << item.maxDecimals;
    }
}

// The server runs in a Qt program, which takes the user's locale: a decimal
// comma must not shift the digits that decide the rounding.
TEST(IS_RoundToDigitsTest, AgreesWithExactDecimalArithmeticInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    for (const RoundingCase& item : OracleCases) {
        EXPECT_EQ(item.expected, IS_RoundToDigits(item.x, item.digits, item.maxDecimals))
            << std::hexfloat << item.x << " " << item.digits << " " << item.maxDecimals;
    }
}

TEST(IS_RoundToDigitsTest, TiesGoTowardsPlusInfinityAndSpecialValuesStay)
{
    EXPECT_EQ(-1.0, IS_RoundToDigits(-1.5, 1));
    EXPECT_EQ(3.0, IS_RoundToDigits(2.5, 1));
    EXPECT_EQ(123.456789012, IS_RoundToDigits(123.4567890123456, 12));
    EXPECT_EQ(1.23456789012, IS_RoundToDigits(1.23456789012345, 12));
    EXPECT_EQ(0.3, IS_RoundToDigits(0.30000000000000004, 12));
    EXPECT_EQ(0.0, IS_RoundToDigits(0.0, 12));
    EXPECT_TRUE(std::isnan(IS_RoundToDigits(std::numeric_limits<double>::quiet_NaN(), 12)));
    EXPECT_EQ(std::numeric_limits<double>::infinity(),
              IS_RoundToDigits(std::numeric_limits<double>::infinity(), 12));
    EXPECT_EQ(5e-324, IS_RoundToDigits(5e-324, 12));
}

TEST(IS_ChannelInfoTest, DefaultsAndTheAttenuationFactorOfTenDigits)
{
    IS_ChannelInfo info(3);
    EXPECT_STREQ("ch3", info.Name().Data());
    EXPECT_STREQ("none", info.SetupName().Data());
    EXPECT_STREQ("-", info.Comment().Data());
    EXPECT_STREQ("V", info.Unit().Data());
    EXPECT_TRUE(info.IsUsed());
    EXPECT_EQ(1.0, info.AttenuationFactor());
    info.SetComment("");
    EXPECT_STREQ("-", info.Comment().Data());
    info.SetAttenuation(20.0);
    EXPECT_EQ(10.0, info.AttenuationFactor());
    EXPECT_EQ(20.0, info.Attenuation());
    info.SetAttenuation(6.0);
    EXPECT_EQ(1.995262315, info.AttenuationFactor());
}
