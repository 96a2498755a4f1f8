#pragma once

#include <QString>

// The user's home folder, where the Qt deliverables keep their data folder,
// logs and simulation list unless the host names another place.
class MVP_HomeFolder
{
public:
    // HOME when it names a folder; else the home the password database
    // gives the user; the root folder only where neither names one.
    static QString Path();
};
