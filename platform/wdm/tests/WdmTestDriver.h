#pragma once

#include "WdmTypes.h"

// A function driver of a few lines for the stand-in's own tests: it
// records what it receives and passes everything down.
namespace wdmtest {

struct Seen
{
    int creates = 0;
    int controls = 0;
    int completions = 0;
    PDEVICE_OBJECT device = nullptr;
};

Seen& Record();
NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING);

} // namespace wdmtest
