#include "Z_Sleep.h"

#include "Win32Api.h"

void Z_Sleep(int milliseconds)
{
    Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0u);
}
