#include "TRcCalDescA.h"

TRcCalDescA::~TRcCalDescA() = default;
