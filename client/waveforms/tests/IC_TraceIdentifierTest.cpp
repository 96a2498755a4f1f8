#include "ExternalTool.h"
#include "IC_TraceIdentifier.h"
#include "IC_WaveformManager.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

namespace {

struct IdentifierCase
{
    const char* text;
    bool live;
    bool memory;
    bool file;
};

const IdentifierCase identifierCases[] = {
    {"CHS::1::ch2", true, false, false},
    {"CHS::10400::ch12", true, false, false},
    {"chs::1::ch2", false, false, false},
    {"CHS::1::2", false, false, false},
    {"CHS::1::ch2 ", false, false, false},
    {" CHS::1::ch2", false, false, false},
    {"CHS::x::ch2", false, false, false},
    {"MEM::1::ch2::31/12/09_23:59:59", false, true, false},
    {"MEM::1::ch2::31/12/2009_23:59:59", false, false, false},
    {"MEM::1::ch2::41/12/09_23:59:59", false, false, false},
    {"MEM::1::ch2::31/12/09_23:59:59::1", false, false, false},
    {"FILE::C:\\data\\a.h5::1234::ch1", false, false, true},
    {"FILE::C:\\data\\a.h5::1234::ch1::3", false, false, true},
    {"FILE::/tmp/a::b/x.h5::12::ch3::2", false, false, true},
    {"FILE::/tmp/a*.h5::12::ch3", false, false, false},
    {"FILE::/tmp/a?.h5::12::ch3", false, false, false},
    {"FILE::/tmp/a<.h5::12::ch3", false, false, false},
    {"FILE::/tmp/a>.h5::12::ch3", false, false, false},
    {"FILE::/tmp/a|.h5::12::ch3", false, false, false},
    {"FILE::/tmp/a\".h5::12::ch3", false, false, false},
    {"FILE::/tmp/a.h5::12", false, false, false},
    {"FILE::::12::ch3", false, false, false},
    {"FILE::/tmp/a.h5::12::ch3::", false, false, false},
};

} // namespace

TEST(IC_TraceIdentifier, TheThreeKindsFollowTheirPatterns)
{
    for (const IdentifierCase& example : identifierCases) {
        const QString text = QString::fromLatin1(example.text);
        EXPECT_EQ(IC_TraceIdentifier::IsLive(text), example.live) << example.text;
        EXPECT_EQ(IC_TraceIdentifier::IsMemory(text), example.memory) << example.text;
        EXPECT_EQ(IC_TraceIdentifier::IsFile(text), example.file) << example.text;
        EXPECT_EQ(IC_WaveformManager::checkVectorTraceID(text),
                  example.live || example.memory || example.file)
            << example.text;
    }
}

// Python's re, given the grammar's own patterns filled with their
// separators and matched at position 0 to the end, agrees on every case.
TEST(IC_TraceIdentifier, PythonReAgreesOnEveryCase)
{
    const QString python = ExternalTool::Python({QStringLiteral("re")});
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python is not installed";
    QStringList arguments;
    for (const IdentifierCase& example : identifierCases)
        arguments.append(QString::fromLatin1(example.text));
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import re, sys
live = r"^%1\d+%2ch\d+$".replace("%1", "CHS::").replace("%2", "::")
memory = (r"^%1\d+%2ch\d+%3[0-3][0-9]/[0-1][0-9]/[0-9][0-9]_[0-2][0-9]:[0-9][0-9]:[0-9][0-9]$"
          .replace("%1", "MEM::").replace("%2", "::").replace("%3", "::"))
file = ("^%1[^*?" + '"' + r"<>||]+%2\d+%3ch\d+(%4\d+)?$").replace("%1", "FILE::").replace("%2", "::") \
    .replace("%3", "::").replace("%4", "::")
for text in sys.argv[1:]:
    print("".join("1" if re.match(p, text, re.ASCII) else "0" for p in (live, memory, file)))
)"),
                                                arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList lines =
        result.output.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^[01]{3}$")));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(identifierCases)));
    for (size_t k = 0; k < std::size(identifierCases); ++k) {
        const QString text = QString::fromLatin1(identifierCases[k].text);
        const QString ours = QStringLiteral("%1%2%3")
                                 .arg(int(IC_TraceIdentifier::IsLive(text)))
                                 .arg(int(IC_TraceIdentifier::IsMemory(text)))
                                 .arg(int(IC_TraceIdentifier::IsFile(text)));
        EXPECT_EQ(ours, lines[static_cast<qsizetype>(k)].trimmed()) << identifierCases[k].text;
    }
}

// The end of an identifier is the end of its text: a line feed behind it
// is no part of any kind, as the QRegExp patterns' "$" meant.
TEST(IC_TraceIdentifier, ATrailingLineFeedEndsNoIdentifier)
{
    const char* const texts[] = {
        "CHS::1::ch2\n",
        "MEM::1::ch2::31/12/09_23:59:59\n",
        "FILE::/tmp/a.h5::12::ch3\n",
        "FILE::/tmp/a.h5::12::ch3::2\n",
    };
    for (const char* text : texts) {
        const QString identifier = QString::fromLatin1(text);
        EXPECT_FALSE(IC_TraceIdentifier::IsLive(identifier)) << text;
        EXPECT_FALSE(IC_TraceIdentifier::IsMemory(identifier)) << text;
        EXPECT_FALSE(IC_TraceIdentifier::IsFile(identifier)) << text;
        EXPECT_FALSE(IC_WaveformManager::checkVectorTraceID(identifier)) << text;
        IC_TraceIdentifier::FileSections sections;
        EXPECT_FALSE(IC_TraceIdentifier::SplitFile(identifier, sections)) << text;
        uint32_t instrument = 0;
        uint32_t channel = 0;
        EXPECT_FALSE(IC_TraceIdentifier::SplitChannel(identifier, instrument, channel)) << text;
    }
}

// The path of a file identifier lies between "FILE::" and the last two
// sections, three with an acquisition, whatever "::" it holds.
TEST(IC_TraceIdentifier, AFileIdentifierIsCutFromBothEnds)
{
    struct Case
    {
        const char* text;
        const char* path;
        uint32_t number;
        uint32_t channel;
        bool hasAcquisition;
        uint32_t acquisition;
    };
    const Case cases[] = {
        {"FILE::/tmp/a.h5::1234::ch1", "/tmp/a.h5", 1234, 1, false, 0},
        {"FILE::/tmp/a.h5::1234::ch1::3", "/tmp/a.h5", 1234, 1, true, 3},
        {"FILE::/tmp/x::5::ch1/b.h5::7::ch2", "/tmp/x::5::ch1/b.h5", 7, 2, false, 0},
        {"FILE::/tmp/x::5::ch1/b.h5::7::ch2::9", "/tmp/x::5::ch1/b.h5", 7, 2, true, 9},
    };
    for (const Case& example : cases) {
        IC_TraceIdentifier::FileSections sections;
        ASSERT_TRUE(IC_TraceIdentifier::SplitFile(QString::fromLatin1(example.text), sections))
            << example.text;
        EXPECT_EQ(sections.path, QString::fromLatin1(example.path));
        EXPECT_EQ(sections.number, example.number);
        EXPECT_EQ(sections.channel, example.channel);
        EXPECT_EQ(sections.hasAcquisition, example.hasAcquisition);
        EXPECT_EQ(sections.acquisition, example.acquisition);
    }
    IC_TraceIdentifier::FileSections sections;
    EXPECT_FALSE(IC_TraceIdentifier::SplitFile(QStringLiteral("CHS::1::ch2"), sections));
    EXPECT_FALSE(IC_TraceIdentifier::SplitFile(QStringLiteral("FILE::/a.h5::99999999999::ch1"), sections));
    // A number too wide for 32 bits reads as 0 where it need not fit; the
    // channel and the acquisition still have to.
    ASSERT_TRUE(
        IC_TraceIdentifier::SplitFileAnyNumber(QStringLiteral("FILE::/a.h5::99999999999::ch1::2"), sections));
    EXPECT_EQ(sections.path, QStringLiteral("/a.h5"));
    EXPECT_EQ(sections.number, 0u);
    EXPECT_EQ(sections.channel, 1u);
    EXPECT_EQ(sections.acquisition, 2u);
    EXPECT_FALSE(
        IC_TraceIdentifier::SplitFileAnyNumber(QStringLiteral("FILE::/a.h5::7::ch99999999999"), sections));
    EXPECT_FALSE(
        IC_TraceIdentifier::SplitFileAnyNumber(QStringLiteral("FILE::/a.h5::7::ch1::99999999999"), sections));
}

// A refused split writes none of the caller's numbers, as a refused file
// split leaves its sections: a section too wide for 32 bits refuses the
// whole identifier.
TEST(IC_TraceIdentifier, ARefusedChannelSplitLeavesTheNumbersAsTheyWere)
{
    const char* const texts[] = {
        "CHS::5::ch99999999999",
        "CHS::99999999999::ch5",
        "MEM::5::ch99999999999::31/12/09_23:59:59",
        "MEM::99999999999::ch5::31/12/09_23:59:59",
        "FILE::/tmp/a.h5::5::ch6",
    };
    for (const char* text : texts) {
        uint32_t instrument = 71;
        uint32_t channel = 72;
        EXPECT_FALSE(IC_TraceIdentifier::SplitChannel(QString::fromLatin1(text), instrument, channel))
            << text;
        EXPECT_EQ(instrument, 71u) << text;
        EXPECT_EQ(channel, 72u) << text;
    }
    uint32_t instrument = 0;
    uint32_t channel = 0;
    ASSERT_TRUE(IC_TraceIdentifier::SplitChannel(QStringLiteral("MEM::5::ch6::31/12/09_23:59:59"), instrument,
                                                 channel));
    EXPECT_EQ(instrument, 5u);
    EXPECT_EQ(channel, 6u);
}
