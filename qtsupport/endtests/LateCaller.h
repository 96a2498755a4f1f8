#pragma once

// Arms the late call: from then on the finaliser of this library, run at
// the process's end after those of the support library, reads the last file
// failure through the support library, found by name.
extern "C" [[gnu::visibility("default")]] void ArmLateCall();
