#pragma once

#include "DDrDescCrc.h"

// The layout of VME modules: no bridge words; word 127 holds the
// CRC-32 of words 0 to 126.
class DDrDescVME2 : public DDrDescCrc
{
public:
    DDrDescVME2(MvIface iface, MvDevType devType);
};
