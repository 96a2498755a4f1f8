#pragma once

#include "DDrProgress.h"

// The progress of programming a device, published as "deviceProgress".
class DDrDevProgress : public DDrProgress
{
public:
    DDrDevProgress();
};
