#include "Z_WarningException.h"

Z_WarningException::~Z_WarningException() = default;
