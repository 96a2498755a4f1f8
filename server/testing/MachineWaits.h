#pragma once

#include <cstdint>
#include <functional>

class IS_StateMachineBase;

// Waiting on the acquisition machines of the instruments under test.
namespace MachineWaits {

// Until the condition holds; false after the patience.
bool Eventually(const std::function<bool()>& condition, int64_t patienceMs);
// Until the machine has no command and rests.
bool Finished(IS_StateMachineBase& machine, int64_t patienceMs);
// The status of the machine's last error, 0 without one.
int32_t ErrorStatus(const IS_StateMachineBase& machine);

} // namespace MachineWaits
