#pragma once

// Suspends the calling thread for that many milliseconds; a negative count
// sleeps not at all (handed on as Windows' unsigned count it would mean
// about 49 days, or for -1 for ever).
void Z_Sleep(int milliseconds);
