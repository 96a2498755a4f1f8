#include "Z_ErrorException.h"
#include "Z_FatalException.h"
#include "Z_WarningException.h"

#include <gtest/gtest.h>

namespace {

TEST(Z_ExceptionTest, TextJoinsMessageCodeFileAndLine)
{
    const Z_ErrorException error("Input string too long", Z_Exception::PropertyInputText);
    EXPECT_STREQ(error.what(), "Input string too long\n(Error code = 0x800a1204)\nFile: unknown\nLine: 0");
    EXPECT_EQ(error.ErrorCode(), 0x800A1204u);
    EXPECT_EQ(error.ErrorMessage(), Z_String("Input string too long"));
    EXPECT_EQ(error.File(), Z_String("unknown"));
    EXPECT_EQ(error.Line(), 0);
    EXPECT_EQ(error.Text(), Z_String(error.what()));
}

TEST(Z_ExceptionTest, TextEdgeCases)
{
    EXPECT_STREQ(Z_Exception("", 0).what(), "\n(Error code = 0x0)\nFile: unknown\nLine: 0");
    EXPECT_STREQ(Z_Exception(Z_String("x"), Z_Exception::AssertionFailed, "a.cpp", 12).what(),
                 "x assertion failed!\n\nFile: a.cpp\nLine: 12");
    EXPECT_STREQ(Z_Exception("m", 0xFFFFFFFFu, "f.cpp", -3).what(),
                 "m\n(Error code = 0xffffffff)\nFile: f.cpp\nLine: -3");
}

template <typename Exception> void ThrowAndCatchAsBase()
{
    try {
        throw Exception(Z_String("msg"), 0x800A1001u, "file.cpp", 7);
    } catch (const Z_Exception& caught) {
        const Z_Exception copy(caught);
        EXPECT_NE(dynamic_cast<const Exception*>(&caught), nullptr);
        EXPECT_EQ(copy.Text(), caught.Text());
        EXPECT_EQ(copy.ErrorCode(), 0x800A1001u);
        EXPECT_EQ(copy.File(), Z_String("file.cpp"));
        EXPECT_EQ(copy.Line(), 7);
        return;
    }
    ADD_FAILURE() << "not caught as Z_Exception";
}

TEST(Z_ExceptionTest, EverySubclassIsCaughtByTheBaseAndCopiesWhole)
{
    ThrowAndCatchAsBase<Z_WarningException>();
    ThrowAndCatchAsBase<Z_ErrorException>();
    ThrowAndCatchAsBase<Z_FatalException>();
}

TEST(Z_ExceptionTest, CaughtAsStandardException)
{
    try {
        throw Z_FatalException("fatal", 1u);
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "fatal\n(Error code = 0x1)\nFile: unknown\nLine: 0");
    }
}

} // namespace
