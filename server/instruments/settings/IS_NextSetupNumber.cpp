#include "IS_NextSetupNumber.h"

#include <mutex>

int32_t IS_NextSetupNumber()
{
    static std::mutex mutex;
    static int32_t number = 0;
    const std::lock_guard<std::mutex> lock(mutex);
    return ++number;
}
