#pragma once

#include <QString>

// What every Qt support test runs in, set up once per test program: a
// QCoreApplication (for queued signals), both scopes of the settings store
// moved to a fresh temporary folder, and the installation folders named by
// MorvaneDxRoot and MorvaneDxDir pointing into it.
class QtTestEnvironment
{
public:
    // The folder of the whole program's run, removed at its end.
    static QString Folder();
    static QString UserSettingsFolder();
    static QString SystemSettingsFolder();
    static QString RootFolder();
    static QString DriverFolder();
};
