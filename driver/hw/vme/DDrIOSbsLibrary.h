#pragma once

#include "DDrIOLibrary.h"

// The Sbs VME bridge back end: no bridge of its kind is reached on this
// platform, so it offers nothing and is never valid.
class DDrIOSbsLibrary : public DDrIOLibrary
{
};
