#include "MVP_AttributeRange.h"
#include "SC_Attribute.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "Z_Exception.h"

namespace {

using SC_AttributeTest = SC_SystemFixture;

TEST_F(SC_AttributeTest, TheKeyOnACuidIsItsFirstUnitPartFollowedByTheName)
{
    struct Case
    {
        const char* cuid;
        const char* key;
    };
    for (const Case& entry :
         {Case{"23<ch1>", "<ch1>chFullScale"}, Case{"23", "chFullScale"},
          Case{"23<ch1><x>", "<ch1>chFullScale"}, Case{"23<common>", "<common>chFullScale"}}) {
        const SC_Attribute attribute({QStringLiteral("5"), QLatin1String(entry.cuid)},
                                     QStringLiteral("chFullScale"));
        EXPECT_EQ(attribute.ResourceAttributeName(1), QLatin1String(entry.key)) << entry.cuid;
        EXPECT_EQ(attribute.ResourceAttributeName(0), QStringLiteral("chFullScale"));
    }
}

TEST_F(SC_AttributeTest, ARecordForCuidsReadsItsRangeAndTheFirstCuidsValue)
{
    StartLocal();
    const QString kx = System().InstrumentNames().first();
    const QString channel = kx + QStringLiteral("<ch2>");
    ASSERT_TRUE(System().SetAttributeValues({channel}, QStringLiteral("chOffset"), QStringLiteral("0.125")));
    SC_Attribute attribute({channel, kx + QStringLiteral("<ch1>")}, QStringLiteral("chOffset"));
    EXPECT_TRUE(attribute.IsRangeValid());
    EXPECT_FALSE(attribute.AttrType().isEmpty());
    QString value;
    ASSERT_TRUE(System().AttributeValue(channel, QStringLiteral("<ch2>chOffset"), value));
    EXPECT_EQ(attribute.Value(), value);
    EXPECT_EQ(attribute.Cuids().size(), 2);

    // A copy owns its range.
    SC_Attribute copy = attribute;
    copy.SetRange(MVP_AttributeRange());
    EXPECT_FALSE(copy.IsRangeValid());
    EXPECT_TRUE(attribute.IsRangeValid());
    attribute.SetValue(QStringLiteral("edited"));
    EXPECT_EQ(copy.Value(), value);

    // A refresh brings the instrument's value back.
    attribute.Refresh();
    EXPECT_EQ(attribute.Value(), value);
}

TEST_F(SC_AttributeTest, ADefaultRecordIsEmptyAndNoRecordIsMadeWithoutTheSystemConfiguration)
{
    SC_Attribute empty;
    EXPECT_EQ(empty.Name(), QStringLiteral("undefined"));
    EXPECT_TRUE(empty.Value().isEmpty());
    EXPECT_TRUE(empty.Cuids().isEmpty());
    EXPECT_FALSE(empty.IsRangeValid());
    SC_SystemConfiguration::Destroy();
    for (const bool fromCuids : {true, false}) {
        try {
            if (fromCuids) {
                SC_Attribute({QStringLiteral("1<ch1>")}, QStringLiteral("chOffset"));
            } else {
                empty.Refresh();
            }
            ADD_FAILURE() << "no exception";
        } catch (const Z_Exception& error) {
            EXPECT_EQ(error.ErrorCode(), static_cast<uint32_t>(SC_Status::NotInitialised));
        }
    }
}

} // namespace
