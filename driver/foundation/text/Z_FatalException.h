#pragma once

#include "Z_Exception.h"

class Z_FatalException : public Z_Exception
{
public:
    using Z_Exception::Z_Exception;
    Z_FatalException(const Z_FatalException& other) = default;
    ~Z_FatalException() override;
};
