#include "AWgTimebaseCntrlA.h"

AWgTimebaseCntrlA::~AWgTimebaseCntrlA() = default;
