#include "AWgCommonCntrlA.h"

AWgCommonCntrlA::~AWgCommonCntrlA() = default;
