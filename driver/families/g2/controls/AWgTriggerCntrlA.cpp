#include "AWgTriggerCntrlA.h"

AWgTriggerCntrlA::~AWgTriggerCntrlA() = default;
