#pragma once

// What the shared library does when it is loaded: the static pieces of the
// driver leave the registration of their hooks and tables to whoever loads
// them (the test programs call the same registrations themselves).
class MvDrvLibrary
{
public:
    static void Register();
};
