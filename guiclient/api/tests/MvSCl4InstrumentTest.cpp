#include "MvSCl4.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The instrument and attribute functions over the simulated instruments of
// the in-process server.
class MvSCl4InstrumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_base = m_folder.Path().toLatin1();
        ASSERT_EQ(MvSC_Initialize(m_base.constData()), MVSC_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS); }

    TestFolder m_folder;
    QByteArray m_base;
};

TEST_F(MvSCl4InstrumentTest, IdentitiesCoverEveryIndexOnceAndAnUnknownIndexLeavesTheRecord)
{
    EXPECT_EQ(MvSC_NumberOfInstruments(), 0) << "no server started yet";
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    const ViInt32 count = MvSC_NumberOfInstruments();
    ASSERT_GE(count, 1);
    std::set<ViInt32> serials;
    for (ViInt32 index = 0; index < count; ++index) {
        MvSC_Identity record;
        ASSERT_EQ(MvSC_InstrumentIdentity(index, &record), MVSC_SUCCESS) << index;
        EXPECT_EQ(record.index, index);
        serials.insert(record.serialNumber);
    }
    EXPECT_EQ(serials.size(), static_cast<size_t>(count));
    for (const ViInt32 index : {count, -1}) {
        MvSC_Identity record;
        std::memset(&record, 0x5A, sizeof record);
        MvSC_Identity before;
        std::memcpy(&before, &record, sizeof record);
        EXPECT_EQ(MvSC_InstrumentIdentity(index, &record), MVSC_ERR_NO_SUCH_INSTRUMENT) << index;
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << index;
    }
}

TEST_F(MvSCl4InstrumentTest, AttributeTextsFollowTheCallerBufferRuleAndUnknownSerialNumbersAreRefused)
{
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    MvSC_Identity record;
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
    const ViInt32 serial = record.serialNumber;
    std::vector<char> buffer(4096, 'x');
    ASSERT_EQ(MvSC_GetAttributeValue(serial, "<ch1>chFullScale", buffer.data(), 4095), MVSC_SUCCESS);
    const std::string value(buffer.data());
    ASSERT_FALSE(value.empty());

    struct Case
    {
        ViInt32 maxLength;
        ViStatus status;
        std::string delivered;
    };
    for (const Case& entry :
         {Case{0, MVSC_WARN_TEXT_CUT, ""},
          Case{static_cast<ViInt32>(value.size()) - 1, MVSC_WARN_TEXT_CUT, value.substr(0, value.size() - 1)},
          Case{static_cast<ViInt32>(value.size()), MVSC_SUCCESS, value}}) {
        std::fill(buffer.begin(), buffer.end(), 'x');
        EXPECT_EQ(MvSC_GetAttributeValue(serial, "<ch1>chFullScale", buffer.data(), entry.maxLength),
                  entry.status)
            << entry.maxLength;
        EXPECT_EQ(std::string(buffer.data()), entry.delivered) << entry.maxLength;
    }

    // Empty names between the commas ask for nothing.
    std::vector<char> none(256, 'x');
    ASSERT_EQ(MvSC_GetAttrRanges(serial, ",,", none.data(), 255), MVSC_SUCCESS);
    EXPECT_STREQ(none.data(), "");
    std::vector<char> one(4096, 'x');
    std::vector<char> spaced(4096, 'x');
    ASSERT_EQ(MvSC_GetAttrRanges(serial, "<ch1>chFullScale", one.data(), 4095), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_GetAttrRanges(serial, ",<ch1>chFullScale,,", spaced.data(), 4095), MVSC_SUCCESS);
    EXPECT_STRNE(one.data(), "");
    EXPECT_STREQ(one.data(), spaced.data());

    ViInt32 length = -1;
    ASSERT_EQ(MvSC_ResourceNamesList(nullptr, &length), MVSC_SUCCESS);
    ASSERT_GT(length, 0);
    std::vector<char> names(static_cast<size_t>(length) + 1, 'x');
    ASSERT_EQ(MvSC_ResourceNamesList(names.data(), &length), MVSC_SUCCESS);
    EXPECT_EQ(std::strlen(names.data()), static_cast<size_t>(length));
    EXPECT_TRUE(QString::fromLatin1(names.data())
                    .split(QLatin1Char(','))
                    .first()
                    .startsWith(QStringLiteral("%1<").arg(serial)))
        << names.data();

    // A serial number the system does not know: refused before any request.
    const ViInt32 unknown = serial + 100000;
    char small[8] = "x";
    EXPECT_EQ(MvSC_GetAttributeValue(unknown, "name", small, 7), MVSC_ERR_NO_SUCH_INSTRUMENT);
    EXPECT_EQ(MvSC_SetAttributeValue(unknown, "name", "x"), MVSC_ERR_NO_SUCH_INSTRUMENT);
    EXPECT_EQ(MvSC_AttributeList(unknown, small, 7), MVSC_ERR_NO_SUCH_INSTRUMENT);
    EXPECT_EQ(MvSC_GetAttrRanges(unknown, "name", small, 7), MVSC_ERR_NO_SUCH_INSTRUMENT);
    EXPECT_STREQ(small, "x");
}

// The data destination is a folder: it crosses as the file system spells
// its names, as the folder options do, so that the folder the caller named
// is the one the server makes and the text read back names it again.
TEST_F(MvSCl4InstrumentTest, TheDataDestinationCrossesAsTheFileSystemSpellsItsNames)
{
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    MvSC_Identity record;
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
    const ViInt32 serial = record.serialNumber;
    for (const char* name : {"Donn\xC3\xA9"
                             "es",
                             "\xE6\x95\xB0\xE6\x8D\xAE 2", "plain"}) {
        const QString folder = m_folder.PathOf(QString::fromUtf8(name));
        const QByteArray spelled = QFile::encodeName(folder);
        ASSERT_EQ(MvSC_SetAttributeValue(serial, "rnDestination", spelled.constData()), MVSC_SUCCESS) << name;
        EXPECT_TRUE(QFileInfo(folder).isDir()) << name;
        std::vector<char> buffer(4096, 'x');
        ASSERT_EQ(MvSC_GetAttributeValue(serial, "rnDestination", buffer.data(), 4095), MVSC_SUCCESS) << name;
        EXPECT_EQ(QByteArray(buffer.data()), spelled) << name;
    }
    EXPECT_EQ(QDir(m_folder.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

// A destination too long for the buffer is cut before a letter that does
// not fit whole.
TEST_F(MvSCl4InstrumentTest, ADataDestinationCutShortKeepsWholeLetters)
{
    ASSERT_EQ(MvSC_StartLocalServer("[o=[simulation=1]]"), MVSC_SUCCESS);
    MvSC_Identity record;
    ASSERT_EQ(MvSC_InstrumentIdentity(0, &record), MVSC_SUCCESS);
    const QByteArray folder = QFile::encodeName(m_folder.Path());
    const QByteArray spelled = folder + "/\xE6\x95\xB0";
    ASSERT_EQ(MvSC_SetAttributeValue(record.serialNumber, "rnDestination", spelled.constData()),
              MVSC_SUCCESS);
    for (const ViInt32 extra : {1, 2, 3}) {
        std::vector<char> buffer(4096, 'x');
        const auto size = static_cast<ViInt32>(folder.size()) + extra;
        EXPECT_EQ(MvSC_GetAttributeValue(record.serialNumber, "rnDestination", buffer.data(), size),
                  MVSC_WARN_TEXT_CUT)
            << extra;
        EXPECT_EQ(QByteArray(buffer.data()), folder + "/") << extra;
    }
}

} // namespace
