#include "TRcFCounterSetup.h"

TRcFCounterSetup::~TRcFCounterSetup() = default;
