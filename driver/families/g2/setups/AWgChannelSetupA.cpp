#include "AWgChannelSetupA.h"

AWgChannelSetupA::~AWgChannelSetupA() = default;
