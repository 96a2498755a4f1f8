#pragma once

#include <QString>

// The IVI scope loader's seam opening the stand-in's engine and class
// driver by their build paths, as no test host finds them by name.
class IviStandInLibraries
{
public:
    // Until IS_IviLibraries::ResetSeam.
    static void Install();
    // The build path of the stand-in's library of a loader's name ("niivi",
    // "ivi" or "IviScope").
    static QString Path(const QString& name);
};
