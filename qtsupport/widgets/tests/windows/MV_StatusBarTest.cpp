#include "MV_StatusBar.h"

#include "MV_ConnectStatusSignals.h"
#include "MV_Label.h"
#include "MV_ProgressBar.h"
#include "MV_StatusCollector.h"
#include "MV_StatusEmitter.h"
#include "QtPrinters.h"

#include <QMainWindow>
#include <QMetaMethod>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

class MV_StatusBarTest : public testing::Test
{
protected:
    MV_StatusBarTest()
    {
        bar.resize(600, 30);
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }

    QString Text() const { return bar.MessageLabel()->text(); }
    QColor Background() const { return bar.MessageLabel()->palette().color(QPalette::Window); }
    bool Bold() const { return bar.MessageLabel()->font().bold(); }

    MV_StatusBar bar;
};

TEST_F(MV_StatusBarTest, BuildsItsWidgetsAndSlots)
{
    EXPECT_FALSE(bar.isSizeGripEnabled());
    EXPECT_TRUE(bar.ProgressBar()->isHidden());
    EXPECT_FALSE(bar.ProgressBar()->isTextVisible());
    EXPECT_EQ(bar.PictureLabel()->size(), QSize(128, 25));
    EXPECT_EQ(bar.PictureLabel()->pixmap().size(), QSize(128, 25));
    const std::vector<const char*> signatures = {
        "slot_message(QString,int)", "slot_status(QString)",          "slot_log(QString)",
        "slot_clearStatus()",        "slot_setProgress(int,QString)", "slot_progress(int,QString)",
        "slot_progress(int)",        "slot_resetProgress()",          "slot_sbInfo(QString)",
    };
    const QMetaObject* meta = bar.metaObject();
    for (size_t index = 0; index < signatures.size(); ++index) {
        const QMetaMethod method = meta->method(meta->methodOffset() + static_cast<int>(index));
        EXPECT_EQ(method.methodSignature().toStdString(), signatures[index]);
    }
}

TEST_F(MV_StatusBarTest, MessageWithZeroTimeClearsAtTheNextPass)
{
    bar.slot_message(QStringLiteral("done"), 0);
    EXPECT_EQ(Text(), QStringLiteral("done"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text().isEmpty(); }));
}

// A status text leaves a running clear timer running: it is cleared when
// the earlier message's time runs out.
TEST_F(MV_StatusBarTest, StatusKeepsTheMessagesClearTimer)
{
    bar.slot_message(QStringLiteral("first"), 50);
    bar.slot_status(QStringLiteral("second"));
    EXPECT_TRUE(bar.ClearTimer()->isActive());
    EXPECT_EQ(Text(), QStringLiteral("second"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text().isEmpty(); }));
    bar.slot_status(QStringLiteral("stays"));
    EXPECT_FALSE(bar.ClearTimer()->isActive());
}

TEST_F(MV_StatusBarTest, LogLinesByTheirSeverity)
{
    struct Case
    {
        const char* line;
        const char* text;
        bool bold;
        bool red;
    };
    const std::vector<Case> cases = {
        {"I\t[d t]\tinfo\tsource", "before", false, false},
        {"L\t[d t]\tplain\tsource", "before", false, false},
        {"W\t[d t]\tcareful\tsource", "careful", true, false},
        {"E\t[d t]\tbroken\tsource", "broken", true, true},
        {"E", "before", false, false},
    };
    for (const Case& test : cases) {
        bar.slot_status(QStringLiteral("before"));
        const QColor normal = Background();
        bar.slot_log(QString::fromLatin1(test.line));
        EXPECT_EQ(Text(), QString::fromLatin1(test.text)) << test.line;
        EXPECT_EQ(Bold(), test.bold) << test.line;
        EXPECT_EQ(Background() == QColor(Qt::red), test.red) << test.line;
        if (!test.red) {
            EXPECT_EQ(Background(), normal) << test.line;
        }
    }
}

TEST_F(MV_StatusBarTest, ErrorEmphasisStaysUntilTheNextStatusText)
{
    bar.slot_log(QStringLiteral("E\t[d t]\tbroken\tsource"));
    EXPECT_EQ(bar.MessageLabel()->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_TRUE(bar.MessageLabel()->autoFillBackground());
    bar.slot_clearStatus();
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_EQ(Background(), QColor(Qt::red));
    EXPECT_TRUE(Bold());
    bar.slot_status(QStringLiteral("calm"));
    EXPECT_NE(Background(), QColor(Qt::red));
    EXPECT_FALSE(Bold());
    bar.slot_log(QStringLiteral("E\t[d t]\tbroken\tsource"));
    bar.slot_resetProgress();
    EXPECT_NE(Background(), QColor(Qt::red));
    EXPECT_TRUE(Bold());
}

TEST_F(MV_StatusBarTest, ProgressRunsAndEnds)
{
    bar.slot_setProgress(10, QStringLiteral("Loading"));
    EXPECT_TRUE(bar.ProgressBar()->isVisible());
    EXPECT_EQ(bar.ProgressBar()->maximum(), 10);
    bar.slot_progress(3);
    EXPECT_EQ(Text(), QStringLiteral("Loading"));
    EXPECT_EQ(bar.ProgressBar()->value(), 3);
    bar.slot_progress(4, QString());
    EXPECT_EQ(Text(), QStringLiteral("Loading"));
    bar.slot_progress(5, QStringLiteral("Half"));
    EXPECT_EQ(Text(), QStringLiteral("Half"));
    EXPECT_EQ(bar.ProgressBar()->value(), 5);
    bar.slot_sbInfo(QStringLiteral("3 of 10"));
    EXPECT_EQ(bar.InfoLabel()->text(), QStringLiteral("3 of 10"));
    QTest::mouseDClick(bar.MessageLabel(), Qt::LeftButton);
    EXPECT_TRUE(bar.ProgressBar()->isHidden());
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_EQ(bar.InfoLabel()->text(), QStringLiteral("3 of 10"));
}

TEST_F(MV_StatusBarTest, DoubleClickWithoutProgressOnlyClears)
{
    bar.slot_status(QStringLiteral("text"));
    QTest::mouseDClick(bar.MessageLabel(), Qt::LeftButton);
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_TRUE(bar.ProgressBar()->isHidden());
}

namespace {

// A window with the bar under its content, as the client's windows have it.
struct BarWindow
{
    BarWindow(int width, bool progress) : bar(new MV_StatusBar(&window))
    {
        window.setStatusBar(bar);
        window.setCentralWidget(new QWidget(&window));
        window.resize(width, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (progress) {
            bar->slot_setProgress(10, QStringLiteral("Reading"));
        }
    }

    QMainWindow window;
    MV_StatusBar* bar;
};

struct BarStep
{
    enum Kind
    {
        Message,
        Info,
        Width,
        LargerFont
    } kind;
    QString text;
    int width;
    // The information text is to be shown whole: the bar has the room.
    bool whole;
};

} // namespace

// A text longer than the bar is cut off at its end: the window under which
// the bar stands keeps the width and the minimum it has without the text,
// however long a message or an information text an emitter sends and
// however narrow the window is or becomes; the text is kept whole. A short
// information text (a page or step counter) is shown whole where the bar
// has the room, also beside a running progress and after a font change:
// the texts' stretch shares only the room they leave.
TEST(MV_StatusBarWindowTest, TextsLeaveTheWindowItsWidthAndShortCountersShowWhole)
{
    const QString longText = QStringLiteral("Saving /data/runs/").repeated(40);
    const QString counter = QStringLiteral("Page 12...");
    const BarStep longMessage{BarStep::Message, longText, 0, false};
    const BarStep longInfo{BarStep::Info, longText, 0, false};
    const BarStep shortInfo{BarStep::Info, counter, 0, false};
    const BarStep wholeInfo{BarStep::Info, counter, 0, true};
    auto width = [](int pixels, bool whole = false) {
        return BarStep{BarStep::Width, QString(), pixels, whole};
    };
    struct Case
    {
        const char* name;
        int width;
        bool progress;
        std::vector<BarStep> steps;
    };
    const Case cases[] = {
        {"long message", 500, false, {longMessage}},
        {"long information", 500, false, {longInfo}},
        {"long information beside a progress", 500, true, {longInfo}},
        {"short information", 500, false, {wholeInfo}},
        {"short information beside a progress", 500, true, {wholeInfo}},
        {"long message beside a progress, narrow", 300, true, {longMessage}},
        {"long information, narrow", 150, false, {longInfo}},
        {"long information beside a progress, narrow", 150, true, {longInfo}},
        {"long information beside a progress, 300 pixels", 300, true, {longInfo}},
        {"short information, 300 pixels", 300, false, {wholeInfo}},
        {"short information beside a progress, 300 pixels", 300, true, {shortInfo}},
        {"information long, short and long again", 500, true, {longInfo, wholeInfo, longInfo, wholeInfo}},
        {"information long, short and long again, narrow", 300, true, {longInfo, shortInfo, longInfo}},
        {"narrower and wider after a short information",
         500,
         true,
         {wholeInfo, width(300), width(150), width(500, true)}},
        {"narrower and wider after a long information",
         500,
         true,
         {longInfo, width(300), width(150), width(500)}},
        {"wider after a short information, narrow", 150, true, {shortInfo, width(500, true)}},
        {"narrower and wider without a progress", 300, false, {wholeInfo, width(150), width(500, true)}},
        {"larger font after a short information",
         500,
         true,
         {wholeInfo, {BarStep::LargerFont, QString(), 0, true}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BarWindow subject(test.width, test.progress);
        // The same window with the same widths and font, without the texts.
        BarWindow reference(test.width, test.progress);
        for (size_t index = 0; index < test.steps.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "step " << index);
            const BarStep& step = test.steps[index];
            switch (step.kind) {
            case BarStep::Message:
                subject.bar->slot_status(step.text);
                break;
            case BarStep::Info:
                subject.bar->slot_sbInfo(step.text);
                break;
            case BarStep::Width:
                for (BarWindow* window : {&subject, &reference}) {
                    window->window.resize(step.width, 200);
                }
                break;
            case BarStep::LargerFont:
                for (BarWindow* window : {&subject, &reference}) {
                    QFont larger = window->bar->font();
                    larger.setPointSizeF(larger.pointSizeF() * 1.6);
                    window->bar->setFont(larger);
                }
                break;
            }
            // The window's layout may ask for the bar's minimum at any time.
            EXPECT_LE(subject.bar->minimumSizeHint().width(), reference.bar->minimumSizeHint().width());
            QTest::qWait(0);
            EXPECT_EQ(subject.window.width(), reference.window.width());
            EXPECT_LE(subject.window.minimumSizeHint().width(), reference.window.minimumSizeHint().width());
            EXPECT_EQ(subject.bar->PictureLabel()->width(), 128);
            if (step.kind == BarStep::Message) {
                EXPECT_EQ(subject.bar->MessageLabel()->text(), step.text);
            }
            if (step.kind == BarStep::Info) {
                EXPECT_EQ(subject.bar->InfoLabel()->text(), step.text);
            }
            const MV_Label* info = subject.bar->InfoLabel();
            if (step.whole) {
                EXPECT_GE(info->width(), info->fontMetrics().horizontalAdvance(info->text()));
            }
        }
    }
}

// Every status signal of an emitter reaches the bar, through a collector
// that relays it too; log lines do not.
TEST_F(MV_StatusBarTest, ConnectedEmitterAndCollectorFeedTheBar)
{
    MV_StatusEmitter emitter(QStringLiteral("source"));
    MV_StatusCollector collector(QStringLiteral("collector"));
    collector.AddSource(&emitter, 1);
    MV_ConnectStatusSignals(&bar, &collector);
    emit emitter.sig_setProgress(4, QStringLiteral("Working"));
    EXPECT_TRUE(bar.ProgressBar()->isVisible());
    EXPECT_EQ(Text(), QStringLiteral("Working"));
    emit emitter.sig_progress(2, QStringLiteral("Step 2"));
    EXPECT_EQ(bar.ProgressBar()->value(), 2);
    emit emitter.sig_sbInfo(QStringLiteral("info"));
    EXPECT_EQ(bar.InfoLabel()->text(), QStringLiteral("info"));
    emit emitter.sig_resetProgress();
    EXPECT_TRUE(bar.ProgressBar()->isHidden());
    emit emitter.sig_status(QStringLiteral("Ready"));
    EXPECT_EQ(Text(), QStringLiteral("Ready"));
    emitter.Error(QStringLiteral("not shown"));
    EXPECT_EQ(Text(), QStringLiteral("Ready"));
    emit emitter.sig_message(QStringLiteral("Saved"), 0);
    EXPECT_EQ(Text(), QStringLiteral("Saved"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text().isEmpty(); }));
}
