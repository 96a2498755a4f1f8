#include "SC_CallFrame.h"
#include "SC_CallerBuffer.h"
#include "SC_Status.h"
#include "SC_TreeText.h"
#include "Z_Exception.h"
#include "Z_String.h"

#include "DeadStreamChild.h"
#include "ModalAnswer.h"
#include "QtPrinters.h"
#include "ThreadEndingInside.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <pthread.h>
#include <unistd.h>

TEST(SC_CallerBufferTest, CopiesUpToTheSizeAndWarnsWhenCut)
{
    struct Case
    {
        const char* text;
        int32_t size;
        const char* delivered;
        int32_t status;
    };
    const Case cases[] = {
        {"abc", 3, "abc", SC_Status::Success},    {"abc", 10, "abc", SC_Status::Success},
        {"abcdef", 3, "abc", SC_Status::TextCut}, {"abc", 0, "", SC_Status::TextCut},
        {"", 0, "", SC_Status::Success},
    };
    for (const Case& c : cases) {
        std::array<char, 16> buffer;
        buffer.fill('#');
        EXPECT_EQ(SC_CallerBuffer::Copy(QString::fromLatin1(c.text), buffer.data(), c.size), c.status)
            << c.text;
        EXPECT_STREQ(buffer.data(), c.delivered) << c.text;
        // Nothing past size + 1 bytes is written.
        EXPECT_EQ(buffer[static_cast<size_t>(c.size) + 1], '#') << c.text;
    }
    EXPECT_EQ(SC_CallerBuffer::Copy(QStringLiteral("abc"), nullptr, 3), SC_Status::TextCut);
    std::array<char, 4> untouched = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(SC_CallerBuffer::Copy(QStringLiteral("abc"), untouched.data(), -1), SC_Status::TextCut);
    EXPECT_STREQ(untouched.data(), "xyz");
}

TEST(SC_CallerBufferTest, LengthByPointerAnswersTheFullLengthForANullBuffer)
{
    int32_t length = 0;
    EXPECT_EQ(SC_CallerBuffer::CopyWithLength(QStringLiteral("abcdef"), nullptr, &length),
              SC_Status::Success);
    EXPECT_EQ(length, 6);
    std::array<char, 8> buffer = {};
    length = 4;
    EXPECT_EQ(SC_CallerBuffer::CopyWithLength(QStringLiteral("abcdef"), buffer.data(), &length),
              SC_Status::TextCut);
    EXPECT_STREQ(buffer.data(), "abcd");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(SC_CallerBuffer::CopyWithLength(QStringLiteral("abc"), buffer.data(), nullptr),
              SC_Status::Failure);
}

// A host whose standard error is a pipe that nobody reads any more (a
// service's log reader gone) is not ended by SIGPIPE when Qt writes a
// warning there during a call (creating the application object warns of an
// unset XDG_RUNTIME_DIR), nor when the frame reports an exception there.
TEST(SC_CallFrameTest, ADeadStandardErrorDoesNotEndTheHost)
{
    const struct
    {
        const char* name;
        std::function<int()> body;
    } cases[] = {
        {"a warning of Qt",
         [] {
             qWarning("a warning in the call");
             return 0;
         }},
        {"an exception without a GUI application",
         []() -> int {
             delete QCoreApplication::instance();
             int argc = 1;
             char name[] = "host";
             char* argv[] = {name, nullptr};
             const QCoreApplication host(argc, argv);
             throw Z_Exception("bad thing", 0x800A3004u);
         }},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(DeadStreamChild::Run(STDERR_FILENO,
                                       [&] {
                                           SC_CallFrame(-1, test.body);
                                           return 0;
                                       }),
                  "exit code 0")
            << test.name;
    }
}

TEST(SC_CallFrameTest, ExceptionTexts)
{
    const Z_Exception withLine("bad thing", 0x800A3004u, "C:\\src\\guiclient/SC_Thing.cpp", 42);
    EXPECT_EQ(SC_ErrorBox::ExceptionText(withLine),
              QStringLiteral("ERR_ID = 0x800a3004\nbad thing\nSC_Thing.cpp :42"));
    const Z_Exception backslashes("x", 0x800A3004u, "C:\\src\\SC_Other.cpp", 7);
    EXPECT_EQ(SC_ErrorBox::ExceptionText(backslashes),
              QStringLiteral("ERR_ID = 0x800a3004\nx\nSC_Other.cpp :7"));
    const Z_Exception shortCode("short", 0x1Fu);
    EXPECT_EQ(SC_ErrorBox::ExceptionText(shortCode), QStringLiteral("ERR_ID = 0x      1f\nshort"));
    EXPECT_EQ(SC_ErrorBox::UnknownText(-1, "/a/SC_Main.cpp", 12),
              QStringLiteral("ERR_ID = 0x-1\nUnknown exception.\nfile: SC_Main.cpp\nline: 12"));
    // The library throws its messages in its trees' coding: a setup's or a
    // file's name in them is shown as it is spelled.
    for (const QString& name : {QStringLiteral("r\u00e9glages \u00b5V"), QStringLiteral("50 \u03a9 probe"),
                                QStringLiteral("/tmp/\u6570\u636e.MvConfig")}) {
        const QString message =
            QStringLiteral("SC_TriggerSetup::instantiate\nMissing property : %1").arg(name);
        const Z_Exception exception(Z_String(SC_TreeBytes(message).constData()), 0x800A3005u);
        EXPECT_EQ(SC_ErrorBox::ExceptionText(exception), QStringLiteral("ERR_ID = 0x800a3005\n") + message);
    }
}

TEST(SC_CallFrameTest, CaughtExceptionsAreShownAndGiveTheFailureValue)
{
    struct Case
    {
        const char* name;
        std::function<int32_t()> body;
        const char* shownStart;
    };
    const Case cases[] = {
        {"z_exception",
         []() -> int32_t { throw Z_Exception("GUI environment not initialized.", 0x800A3008u); },
         "ERR_ID = 0x800a3008\nGUI environment not initialized."},
        {"other", []() -> int32_t { throw std::runtime_error("x"); },
         "ERR_ID = 0x-1\nUnknown exception.\nfile: SC_Main.cpp"},
    };
    for (const Case& c : cases) {
        QString shown;
        ModalAnswer::Next([&shown](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            EXPECT_NE(box, nullptr);
            if (box != nullptr) {
                EXPECT_EQ(box->windowTitle(), QStringLiteral("MvSC_4.dll"));
                EXPECT_EQ(box->icon(), QMessageBox::Critical);
                shown = box->text();
            }
            widget->close();
        });
        EXPECT_EQ(SC_CallFrame<int32_t>(SC_Status::Failure, c.body), SC_Status::Failure) << c.name;
        EXPECT_TRUE(shown.startsWith(QString::fromLatin1(c.shownStart)))
            << c.name << " " << shown.toStdString();
    }
    QString pointerShown;
    ModalAnswer::Next([&pointerShown](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            pointerShown = box->text();
        }
        widget->close();
    });
    int* none = SC_CallFrame<int*>(nullptr, []() -> int* { throw std::runtime_error("x"); });
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(pointerShown.startsWith(QStringLiteral("ERR_ID = 0x0\nUnknown exception.")))
        << pointerShown.toStdString();
    EXPECT_EQ(SC_CallFrame<int32_t>(SC_Status::Failure, [] { return int32_t{5}; }), 5);
}

// A host's thread may end inside a call (pthread_exit in a host's code the
// call reached, or a cancellation served at a blocking read or wait of
// the call): that is no failure of the call's to report, and kept, its
// unwinding would abort the whole host. The thread ends, the frame gives
// back what it held, and the process goes on calling.
TEST(SC_CallFrameTest, AThreadThatEndsInsideACallEndsAlone)
{
    const auto scenario = [] {
        // A report the frame showed here would wait for a user for ever.
        ::alarm(20);
        const bool ended = ThreadEndingInside::EachEnds({
            [](void*) -> void* {
                SC_CallFrame<int32_t>(SC_Status::Failure, []() -> int32_t { pthread_exit(nullptr); });
                return ThreadEndingInside::Returned();
            },
            [](void*) -> void* {
                SC_CallFrame<int32_t>(SC_Status::Failure, []() -> int32_t {
                    pthread_cancel(pthread_self());
                    ::usleep(1000000);
                    return 0;
                });
                return ThreadEndingInside::Returned();
            },
        });
        std::_Exit(ended && SC_CallFrame<int32_t>(SC_Status::Failure, [] { return int32_t{5}; }) == 5 ? 0
                                                                                                      : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}
