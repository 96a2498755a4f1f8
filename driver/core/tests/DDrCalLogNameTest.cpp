#include <gtest/gtest.h>

#include <string>

#include "DDrCalLogName.h"

namespace {

TEST(DDrCalLogName, KeepsLettersDigitsDashAndUnderscoreAndReplacesTheRest)
{
    const struct
    {
        std::string serial;
        std::string name;
    } cases[] = {
        {"", "sn_cal.log"},
        {"12345", "sn12345_cal.log"},
        {"AbZ-09_x", "snAbZ-09_x_cal.log"},
        {"../etc/passwd", "sn___etc_passwd_cal.log"},
        {"a b\\c.d", "sna_b_c_d_cal.log"},
        {std::string("x\0y", 3), "snx_y_cal.log"},
        {"\xC3\xA9", "sn___cal.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, DDrCalLogName(c.serial)) << c.serial;
    }
}

} // namespace
