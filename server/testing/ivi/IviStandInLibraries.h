#pragma once

// The IVI scope loader's seam opening the stand-in's engine and class
// driver by their build paths, as no test host finds them by name.
class IviStandInLibraries
{
public:
    // Until IS_IviLibraries::ResetSeam.
    static void Install();
};
