#include "AWgChannelCal.h"

AWgChannelCal::~AWgChannelCal() = default;
