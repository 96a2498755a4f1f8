#pragma once

#include <QString>

#include <memory>

class QCoreApplication;

// What every Qt support test runs in, set up once per test program: an
// application object (for queued signals), both scopes of the settings store
// moved to a fresh temporary folder, and the installation folders named by
// MorvaneDxRoot and MorvaneDxDir pointing into it.
class QtTestEnvironment
{
public:
    // Makes the application object of the run. A test program of widgets
    // installs one that makes a QApplication, before the run starts (from a
    // static initialiser); the others get a QCoreApplication.
    using ApplicationMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);
    static void SetApplicationMaker(ApplicationMaker maker);

    // The folder of the whole program's run, removed at its end.
    static QString Folder();
    static QString UserSettingsFolder();
    static QString SystemSettingsFolder();
    static QString RootFolder();
    static QString DriverFolder();
};
