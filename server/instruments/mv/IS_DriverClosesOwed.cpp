#include "IS_DriverClosesOwed.h"

#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

namespace {

constexpr size_t capacity = 64;

// Neither needs a destructor: an instrument may still go while exit runs.
std::mutex guard;
std::array<uint32_t, capacity> owed{};
size_t owedCount = 0;

} // namespace

int32_t IS_DriverClosesOwed::Close(uint32_t handle)
{
    const int32_t status = Morvn_close(handle);
    if (status == MORVANE_ERROR_OUT_OF_MEMORY) {
        const std::lock_guard lock(guard);
        if (owedCount < capacity) {
            owed[owedCount++] = handle;
        }
    }
    return status;
}

void IS_DriverClosesOwed::CloseAgain()
{
    const std::lock_guard lock(guard);
    size_t kept = 0;
    for (size_t index = 0; index < owedCount; ++index) {
        if (Morvn_close(owed[index]) == MORVANE_ERROR_OUT_OF_MEMORY) {
            owed[kept++] = owed[index];
        }
    }
    owedCount = kept;
}

void IS_DriverClosesOwed::Forget(uint32_t handle)
{
    const std::lock_guard lock(guard);
    owedCount =
        static_cast<size_t>(std::remove(owed.begin(), owed.begin() + owedCount, handle) - owed.begin());
}
