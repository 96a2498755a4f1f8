#pragma once

#include "MVP_Options.h"

#include <QString>

#include <array>
#include <memory>

class QTranslator;

// The option store of the instrument server library: the server's 23 keys
// in the user table under the application group s_appName and the
// component group "MvISl", overridden by the host's server options text,
// the translations of the chosen language, and the options logged as the
// server starts with them.
class IS_Options : public MVP_Options
{
    Q_OBJECT

public:
    // "MvServer" until the client library's initialisation names its own
    // application.
    static QString s_appName;

    // Throws Z_Exception "IS_Options::instance\nInstantiation failed."
    // (0x800A2003) when no store can be made.
    static IS_Options* instance();
    // Saves and deletes the store; the next instance makes a new one.
    static void destroy();

    ~IS_Options() override;

    void Load() override;
    void ApplyServerOptions();
    void LogOptions();

private:
    IS_Options();
    void RegisterKeys();
    void LoadLanguage();

    std::array<std::unique_ptr<QTranslator>, 4> m_translators;
};
