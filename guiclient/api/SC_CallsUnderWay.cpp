#include "SC_CallsUnderWay.h"

#include <cstdint>

namespace {

int32_t depth = 0;
void (*afterOutermost)() = nullptr;

} // namespace

SC_CallsUnderWay::SC_CallsUnderWay()
{
    ++depth;
}

SC_CallsUnderWay::~SC_CallsUnderWay()
{
    if (--depth == 0 && afterOutermost != nullptr) {
        void (*const action)() = afterOutermost;
        afterOutermost = nullptr;
        action();
    }
}

bool SC_CallsUnderWay::Nested()
{
    return depth > 1;
}

void SC_CallsUnderWay::AfterOutermostCall(void (*action)())
{
    afterOutermost = action;
}
