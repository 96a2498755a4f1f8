#include "Z_ErrorException.h"

Z_ErrorException::~Z_ErrorException() = default;
