#include "Z_FatalException.h"

Z_FatalException::~Z_FatalException() = default;
