#include "IC_ProxyReply.h"
#include "ThreadEndingInside.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

TEST(IC_ProxyReplyTest, CaughtExceptionsBecomeThreeLineErrors)
{
    const QString zException = IC_ProxyReply::Guarded(
        "IC_X.cpp", 12, []() -> QString { throw Z_Exception("Bad [value]", 0x800A3004u); });
    EXPECT_EQ(zException.toStdString(), "IC_X.cpp\n12\n[error=[status=2148151300][msg=\"Bad \\[value\\]\"]]");
    const QString other =
        IC_ProxyReply::Guarded("IC_X.cpp", 13, []() -> QString { throw std::runtime_error("boom"); });
    EXPECT_EQ(other.toStdString(),
              "IC_X.cpp\n13\n[error=[status=-2146807806][msg=\"Unknown exception in MvIC_\"]]");
    EXPECT_EQ(IC_ProxyReply::Guarded("IC_X.cpp", 14, [] { return QStringLiteral("reply"); }),
              QStringLiteral("reply"));
}

// The server writes its texts as UTF-8, the messages of its exceptions too:
// a message that names a folder beyond ASCII reaches the client as written.
TEST(IC_ProxyReplyTest, ExceptionMessagesKeepLettersBeyondAscii)
{
    for (const QString& folder : {QStringLiteral("/tmp/plain"), QStringLiteral("/tmp/r\u00e9glages \u00b5V"),
                                  QStringLiteral("/tmp/\u0434\u0430\u043d\u043d\u044b\u0435 \u4e2d\u6587")}) {
        SCOPED_TRACE(folder.toStdString());
        const QByteArray message = QStringLiteral("Cannot open %1").arg(folder).toUtf8();
        const QString reply = IC_ProxyReply::Guarded(
            "IC_X.cpp", 12, [&]() -> QString { throw Z_Exception(message.constData(), 0x800A3004u); });
        EXPECT_EQ(
            reply,
            QStringLiteral("IC_X.cpp\n12\n[error=[status=2148151300][msg=\"Cannot open %1\"]]").arg(folder));
    }
}

// A client's thread may end inside a proxy operation (a cancellation served
// at one of the server's reads, writes or waits the operation runs in the
// caller's thread, or pthread_exit): that is no error of the server's to
// answer, and kept, its unwinding would abort the whole client. The thread
// ends, and the guard answers the next operation as before.
TEST(IC_ProxyReplyTest, AThreadThatEndsInsideAnOperationEndsAlone)
{
    const auto scenario = [] {
        const bool ended = ThreadEndingInside::EachEnds({
            [](void*) -> void* {
                IC_ProxyReply::Guarded("IC_X.cpp", 12, []() -> QString { pthread_exit(nullptr); });
                return ThreadEndingInside::Returned();
            },
            [](void*) -> void* {
                IC_ProxyReply::Guarded("IC_X.cpp", 13, []() -> QString {
                    pthread_cancel(pthread_self());
                    ::usleep(1000000);
                    return QStringLiteral("reply");
                });
                return ThreadEndingInside::Returned();
            },
        });
        const QString reply = IC_ProxyReply::Guarded("IC_X.cpp", 14, [] { return QStringLiteral("reply"); });
        std::_Exit(ended && reply == QStringLiteral("reply") ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}
