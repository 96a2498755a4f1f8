#include "AWgTriggerSetupA.h"

AWgTriggerSetupA::~AWgTriggerSetupA() = default;
