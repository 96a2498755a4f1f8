#include "DDrDescVME2.h"

DDrDescVME2::DDrDescVME2(MvIface iface, MvDevType devType) : DDrDescCrc(iface, devType) {}
