#include "TRcFCounterCntrlA.h"

TRcFCounterCntrlA::~TRcFCounterCntrlA() = default;
