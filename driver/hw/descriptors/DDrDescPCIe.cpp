#include "DDrDescPCIe.h"

DDrDescPCIe::DDrDescPCIe(MvIface iface, MvDevType devType) : DDrDescCrc(iface, devType) {}
