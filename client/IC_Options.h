#pragma once

#include "MVP_Options.h"

#include <QString>

// The client library's option store: the six network keys of the client
// side under the application group s_appName and the group "MvICl". It
// makes the client collector write "MvIC_.MvLog" in s_homeDir anew.
class IC_Options : public MVP_Options
{
    Q_OBJECT

public:
    // Both take effect only before the first instance(). They stay until
    // the process ends, for a call under way while another thread ends it;
    // an unload of the library deletes them.
    static QString& s_appName;
    static QString& s_homeDir;

    // Throws Z_Exception "IC_Options::instance\nInstantiation failed."
    // (0x800A5005) when no store can be made.
    static IC_Options* instance();
    // Saves and deletes the store; the next instance makes a new one.
    static void destroy();
    static bool exists() { return s_singleton != nullptr; }

    ~IC_Options() override;

private:
    IC_Options();

    static IC_Options* s_singleton;
};
