#include "AWgSupportCntrlA.h"

AWgSupportCntrlA::~AWgSupportCntrlA() = default;
