#include "MV_StatusEmitter.h"

#include "Z_ErrorException.h"
#include "Z_Property.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The lines an emitter sends out, with their time stamps checked and cut.
class LineSpy
{
public:
    explicit LineSpy(MV_StatusEmitter& emitter)
    {
        QObject::connect(&emitter, &MV_StatusEmitter::sig_log,
                         [this](const QString& line) { m_lines << line; });
    }

    QStringList Lines() const
    {
        static const QRegularExpression stamp(
            QStringLiteral("^(.)\\t\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\t"));
        QStringList plain;
        for (const QString& line : m_lines) {
            const QRegularExpressionMatch match = stamp.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            plain << match.captured(1) + QLatin1Char(' ') + line.mid(match.capturedLength());
        }
        return plain;
    }

private:
    QStringList m_lines;
};

} // namespace

TEST(MV_StatusEmitter, EachSeverityHasItsLetterAndTheLineEndsWithTheName)
{
    MV_StatusEmitter emitter(QStringLiteral("Emitter"));
    EXPECT_EQ(emitter.parent(), nullptr);
    LineSpy spy(emitter);
    emitter.Log(QStringLiteral("log"));
    emitter.Info(QStringLiteral("info"));
    emitter.Warning(QStringLiteral("warning"));
    emitter.Error(QStringLiteral("error"));
    emitter.Debug(QStringLiteral("debug"));
    // Fields are inserted in one pass: placeholders in a message stay.
    emitter.Info(QStringLiteral("%5 and %1\tfields"));
    EXPECT_EQ(spy.Lines(),
              (QStringList{"L log\tEmitter", "I info\tEmitter", "W warning\tEmitter", "E error\tEmitter",
                           "D debug\tEmitter", "I %5 and %1\\tfields\tEmitter"}));
}

// A message or a name is text from anywhere (a peer's datagram, a file, a
// server's reply): the tabs, line feeds and carriage returns it holds are
// escaped, so that it can neither add fields to its line nor start a line
// of its own; every other character, a backslash too, stays as it is.
TEST(MV_StatusEmitter, ATextCannotSplitItsLineIntoOtherFieldsOrLines)
{
    struct Case
    {
        QString message;
        QString name;
        QString fields;
    };
    const Case cases[] = {
        {QStringLiteral("x\nI\t[2020-01-01 00:00:00.000]\tforged\tServer Collector"),
         QStringLiteral("Emitter"),
         QStringLiteral("x\\nI\\t[2020-01-01 00:00:00.000]\\tforged\\tServer Collector|Emitter")},
        {QStringLiteral("a\r\nb\rc\td"), QStringLiteral("Emitter"),
         QStringLiteral("a\\r\\nb\\rc\\td|Emitter")},
        {QStringLiteral("message"), QStringLiteral("name\tE\nW"), QStringLiteral("message|name\\tE\\nW")},
        {QStringLiteral("C:\\dir\\n [a=\\]] \\t"), QStringLiteral("Emitter"),
         QStringLiteral("C:\\dir\\n [a=\\]] \\t|Emitter")},
        {QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\\t|\\n")},
        {QString(), QString(), QStringLiteral("|")},
    };
    for (const Case& c : cases) {
        const MV_StatusEmitter emitter(c.name);
        const QString line = emitter.FormatLogLine(QLatin1Char('W'), c.message);
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            << line.toStdString();
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("W"));
        EXPECT_EQ(fields[2] + QLatin1Char('|') + fields[3], c.fields);
    }
}

TEST(MV_StatusEmitter, RepliesAreLoggedWithTheirSeverityAndCode)
{
    struct Case
    {
        const char* text;
        QStringList lines;
    };
    const Case cases[] = {
        {"[error=[status=-2146819583][msg=\"Invalid instrument ID\"]]",
         {"E Invalid instrument ID: code=0x800A2201\tEmitter"}},
        {"[warning=[status=5][msg=\"Careful\"]]", {"W Careful: code=0x00000005\tEmitter"}},
        {"[info=[status=663554][msg=\"Stopped\"]]", {"I Stopped\tEmitter"}},
        {"[reply=[error=[status=1][msg=\"Deep\"]]]", {"E Deep: code=0x00000001\tEmitter"}},
        // Without a status there is no code to show.
        {"[error=[msg=\"No code\"]]", {"E No code\tEmitter"}},
        // A reply with a message but no severity logs nothing.
        {"[value=[msg=\"42\"]]", {}},
        // Without a message the whole text is information.
        {"[value=[x=1]]", {"I [value=[x=1]]\tEmitter"}},
        {"plain text", {"I plain text\tEmitter"}},
        {"", {"I \tEmitter"}},
    };
    for (const Case& c : cases) {
        MV_StatusEmitter emitter(QStringLiteral("Emitter"));
        LineSpy spy(emitter);
        emitter.Message(QString::fromLatin1(c.text));
        EXPECT_EQ(spy.Lines(), c.lines) << c.text;
    }
}

TEST(MV_StatusEmitter, APropertyWithoutMessageIsRefusedAndASyntaxErrorReachesTheCaller)
{
    MV_StatusEmitter emitter(QStringLiteral("Emitter"));
    LineSpy spy(emitter);
    Z_Property reply("error");
    reply.AddProperty("status", 3);
    EXPECT_FALSE(emitter.Message(reply));
    reply.AddProperty("msg", Z_String("Now"));
    EXPECT_TRUE(emitter.Message(reply));
    EXPECT_EQ(spy.Lines(), QStringList{"E Now: code=0x00000003\tEmitter"});
    EXPECT_THROW(emitter.Message(QStringLiteral("done]")), Z_ErrorException);
}

TEST(MV_StatusEmitter, HelpRequestsPassThrough)
{
    MV_StatusEmitter emitter(QStringLiteral("Emitter"));
    QStringList pages;
    QObject::connect(&emitter, &MV_StatusEmitter::sig_help, [&pages](const QString& page) { pages << page; });
    emitter.slot_help(QStringLiteral("index.html"));
    EXPECT_EQ(pages, QStringList{"index.html"});
}

TEST(MV_StatusEmitter, LinesFormattedOnSeveralThreadsAtOnceCarryTheLocalTimeOfTheCall)
{
    constexpr int threadCount = 4;
    constexpr int lineCount = 200;
    const MV_StatusEmitter emitter(QStringLiteral("Emitter"));
    std::vector<QStringList> lines(threadCount);
    const QDateTime before = QDateTime::currentDateTime();
    {
        std::vector<std::jthread> workers;
        for (QStringList& own : lines) {
            workers.emplace_back([&emitter, &own] {
                for (int k = 0; k < lineCount; ++k) {
                    own << emitter.FormatLogLine(QLatin1Char('I'), QString::number(k));
                }
            });
        }
    }
    const QDateTime after = QDateTime::currentDateTime();
    static const QRegularExpression form(QStringLiteral("^I\\t\\[(.{23})\\]\\t(\\d+)\\tEmitter$"));
    for (const QStringList& own : lines) {
        ASSERT_EQ(own.size(), lineCount);
        for (int k = 0; k < lineCount; ++k) {
            const QRegularExpressionMatch match = form.match(own[k]);
            ASSERT_TRUE(match.hasMatch()) << own[k].toStdString();
            EXPECT_EQ(match.captured(2).toInt(), k);
            const QDateTime stamp =
                QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            ASSERT_TRUE(stamp.isValid()) << own[k].toStdString();
            EXPECT_LE(before, stamp) << own[k].toStdString();
            EXPECT_LE(stamp, after) << own[k].toStdString();
        }
    }
}
