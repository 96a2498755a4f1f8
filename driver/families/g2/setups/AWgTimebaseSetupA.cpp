#include "AWgTimebaseSetupA.h"

AWgTimebaseSetupA::~AWgTimebaseSetupA() = default;
