#include "MVP_Options.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A store a client's request changes in one thread while the acquisition
// machines read it in theirs.
class SharedOptions : public MVP_Options
{
public:
    SharedOptions() : MVP_Options(QStringLiteral("MorvaneStelvoThreads"), QStringLiteral("MvSCl"))
    {
        AddKey(QStringLiteral("Check"), 1, UserScope);
        AddKey(QStringLiteral("Language"), QStringLiteral("en"), UserScope);
        Load();
    }
};

} // namespace

TEST(MVP_OptionsThreads, ValuesWrittenInOneThreadReadWholeInAnother)
{
    SharedOptions options;
    // Texts longer than a short string's inline room, so that each write
    // frees the text the one before held.
    const QString first(64, QLatin1Char('a'));
    const QString second(64, QLatin1Char('b'));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 2000; ++round) {
            options.SetValue(QStringLiteral("Language"), round % 2 == 0 ? first : second);
            options.SetValue(QStringLiteral("Check"), round % 2);
            if (round % 7 == 0) {
                options.ResetValue(QStringLiteral("Language"));
            }
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const QString language = options.Value(QStringLiteral("Language")).toString();
        QVariant check;
        options.GetValue(QStringLiteral("Check"), check);
        QStringList lines;
        options.ListOptions(lines);
        if ((language != first && language != second && language != QLatin1String("en")) ||
            check.toInt() < 0 || check.toInt() > 1 || lines.size() != 4) {
            ++torn;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}
