#pragma once

#include "DDrDescCrc.h"

// The layout of PCI Express modules: no bridge words; word 127 holds the
// CRC-32 of words 0 to 126.
class DDrDescPCIe : public DDrDescCrc
{
public:
    DDrDescPCIe(MvIface iface, MvDevType devType);
};
