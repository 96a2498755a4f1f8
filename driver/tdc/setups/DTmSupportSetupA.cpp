#include "DTmSupportSetupA.h"

const int32_t DTmSupportSetupA::connectorValidP[NbrConnectors] = {1, 2, 13};
