#pragma once

// The VISA library's client: there is no VISA library on this platform, so
// nothing is loaded and losing it changes nothing.
class DDrVisaClient
{
public:
    static int LoadDriver(const char* /*path*/) { return 0; }
    static void UnloadDriver() {}
    static void NotifyDllLost() {}
};
