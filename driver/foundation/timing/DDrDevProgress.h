#ifndef DDR_DEV_PROGRESS_H
#define DDR_DEV_PROGRESS_H

#include "DDrProgress.h"

// The progress of programming a device, published as "deviceProgress".
class DDrDevProgress : public DDrProgress
{
public:
    DDrDevProgress();
};

#endif
