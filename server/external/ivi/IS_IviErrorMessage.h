#pragma once

#include <cstdint>

class IS_InstrumentIviScope;

// The best text of an IVI status into a caller buffer of size bytes: the
// instrument's own error (0xBFFA0001) or the session's pending error, else
// the driver's description of the status. Gives the status of the call
// that filled the text.
int32_t IS_IviErrorMessage(IS_InstrumentIviScope* instrument, int32_t status, char* buffer, int32_t size);
