#include "IC_ProxyReply.h"

#include <gtest/gtest.h>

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
