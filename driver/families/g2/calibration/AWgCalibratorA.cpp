#include "AWgCalibratorA.h"

AWgCalibratorA::~AWgCalibratorA() = default;
