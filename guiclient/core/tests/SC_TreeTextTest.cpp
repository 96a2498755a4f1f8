#include "SC_TreeText.h"

#include <gtest/gtest.h>

#include <QList>

#include <random>

namespace {

// A character of one of the ranges the coding treats apart: ASCII, the
// Latin-1 bytes that cannot lead a UTF-8 sequence and those that can, the
// rest of the BMP outside the surrogates, and the planes past it.
char32_t RandomCharacter(std::mt19937& random)
{
    const auto in = [&random](char32_t low, char32_t high) {
        return static_cast<char32_t>(std::uniform_int_distribution<uint32_t>(low, high)(random));
    };
    switch (in(0, 5)) {
    case 0:
        return in(0x01, 0x7F);
    case 1:
        return in(0x80, 0xC1);
    case 2:
        return in(0xC2, 0xF4);
    case 3:
        return in(0xF5, 0xFF);
    case 4: {
        const char32_t character = in(0x100, 0xFFFD);
        return character >= 0xD800 && character <= 0xDFFF ? char32_t{0x20AC} : character;
    }
    default:
        return in(0x10000, 0x10FFFF);
    }
}

} // namespace

TEST(SC_TreeText, RandomTextsReadBackAsWritten)
{
    std::mt19937 random(20261231);
    for (int round = 0; round < 5000; ++round) {
        QList<char32_t> characters;
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int index = 0; index < length; ++index) {
            characters.append(RandomCharacter(random));
        }
        const QString text = QString::fromUcs4(characters.constData(), characters.size());
        const QByteArray bytes = SC_TreeBytes(text);
        ASSERT_EQ(SC_TreeString(bytes.constData()), text) << bytes.toHex().toStdString();
    }
}

// Texts Latin-1 holds keep the bytes of the files written so far, and such
// bytes read as they did; only a Latin-1 pair that is also one UTF-8
// character is written and read in UTF-8.
TEST(SC_TreeText, LatinOneTextsKeepTheirBytes)
{
    struct Case
    {
        const char* text;
        bool latinOneKept;
    };
    const Case cases[] = {
        {"K\u00e4nal \u00e9t\u00e9", true},
        {"\u00b0C and \u00b5V", true},
        {"\u00ff\u00c0\u00c1", true},
        {"end \u00c3", true},
        {"\u00e9\u00e9", true},
        {"\u00c3\u00a9", false},
        {"\u00e9\u00a9\u00ae", false},
    };
    for (const Case& entry : cases) {
        const QString text = QString::fromUtf8(entry.text);
        SCOPED_TRACE(text.toStdString());
        const QByteArray latinOne = text.toLatin1();
        EXPECT_EQ(SC_TreeBytes(text) == latinOne, entry.latinOneKept);
        EXPECT_EQ(SC_TreeString(latinOne.constData()) == text, entry.latinOneKept);
        const QByteArray bytes = SC_TreeBytes(text);
        EXPECT_EQ(SC_TreeString(bytes.constData()), text);
    }
    EXPECT_EQ(SC_TreeString(nullptr), QString());
    EXPECT_EQ(SC_TreeBytes(QString::fromUtf8("\u03a9")), QByteArray("\xce\xa9"));
}
