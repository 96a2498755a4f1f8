#include "IS_SplitText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(IS_SplitText, PartsBetweenSeparators)
{
    struct Case
    {
        const char* text;
        const char* separator;
        int keepEmpty;
        QStringList parts;
    };
    const Case cases[] = {
        {"", "@@", 1, {}},
        {"", "@@", 0, {}},
        {"a@@b", "@@", 0, {"a", "b"}},
        {"@@a@@@@b@@", "@@", 0, {"a", "b"}},
        {"@@a@@@@b@@", "@@", 1, {"", "a", "", "b", ""}},
        {"a@@b", "@@", -3, {"a", "b"}},
        {"aXbxc", "X", 0, {"a", "bxc"}},
        {"@@", "@@", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IS_SplitText(QString::fromLatin1(c.text), QString::fromLatin1(c.separator), c.keepEmpty),
                  c.parts)
            << c.text << " " << c.keepEmpty;
    }
}
