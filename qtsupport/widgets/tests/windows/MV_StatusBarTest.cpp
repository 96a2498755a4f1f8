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

// A text longer than the bar is cut off at its end: the window under which
// the bar stands keeps its width, however long a message or an
// information text an emitter sends, and the text is kept whole. A short
// information text (a page or step counter) is shown whole, also beside a
// running progress: the texts' stretch shares only the room they leave.
TEST(MV_StatusBarWindowTest, TextsLeaveTheWindowItsWidthAndShortCountersShowWhole)
{
    const QString longText = QStringLiteral("Saving /data/runs/").repeated(40);
    const QString counter = QStringLiteral("Page 12...");
    struct Case
    {
        const char* name;
        const QString& text;
        bool info;
        bool progress;
        bool whole;
    };
    const Case cases[] = {
        {"long message", longText, false, false, false},
        {"long information", longText, true, false, false},
        {"long information beside a progress", longText, true, true, false},
        {"short information", counter, true, false, true},
        {"short information beside a progress", counter, true, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QMainWindow window;
        auto* bar = new MV_StatusBar(&window);
        window.setStatusBar(bar);
        window.setCentralWidget(new QWidget(&window));
        window.resize(500, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (test.progress) {
            bar->slot_setProgress(10, QStringLiteral("Reading"));
        }
        if (test.info) {
            bar->slot_sbInfo(test.text);
        } else {
            bar->slot_status(test.text);
        }
        QTest::qWait(0);
        EXPECT_LE(window.minimumSizeHint().width(), 500);
        EXPECT_EQ(window.width(), 500);
        const MV_Label* label = test.info ? bar->InfoLabel() : bar->MessageLabel();
        EXPECT_EQ(label->text(), test.text);
        if (test.whole) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(test.text));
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
