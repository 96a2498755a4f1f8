#pragma once

#include "TestTempFolder.h"

// The driver's folder for a simulated HQ896: the bit files of its FPGAs for
// every mode in "fw", and the "MvDrv4.ini" that names that folder under
// "FPGAPATH=". The driver reads it where "MorvaneDxDir" points.
class TestHQ896Folder : public TestTempFolder
{
public:
    TestHQ896Folder();
};
