#include "WaitOptions.h"

#include "IS_Options.h"

#include <limits>

std::vector<WaitOptions> WaitOptions::OfWeeks()
{
    constexpr int32_t longest = std::numeric_limits<int32_t>::max();
    return {WaitOptions{longest, 0, 1}, WaitOptions{0, 1, longest}};
}

void WaitOptions::Give() const
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), irqTimeout);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), enableSleep);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), sleepValue);
}

void WaitOptions::Restore()
{
    WaitOptions().Give();
}
