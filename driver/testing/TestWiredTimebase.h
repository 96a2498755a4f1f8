#pragma once

#include "TestTimebaseCntrl.h"

#include <functional>

// The timebase control of a test board whose forced triggers travel over a
// scripted sync-bus wire: each one calls `fired`.
class TestWiredTimebase : public TestTimebaseCntrl
{
public:
    using TestTimebaseCntrl::TestTimebaseCntrl;

    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;

    std::function<void()> fired;
    int32_t nbrForced = 0;
};
