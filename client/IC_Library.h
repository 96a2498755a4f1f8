#pragma once

// Fills the server core's tables with what the library's levels above it
// provide: the instrument factories on the driver library, the auto-store
// thread and the server option text of the server list. The shared library
// does it when it loads; each call sets the same entries again.
class IC_Library
{
public:
    static void Register();
};
