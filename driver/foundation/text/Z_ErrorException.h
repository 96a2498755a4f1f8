#pragma once

#include "Z_Exception.h"

class Z_ErrorException : public Z_Exception
{
public:
    using Z_Exception::Z_Exception;
    Z_ErrorException(const Z_ErrorException& other) = default;
    ~Z_ErrorException() override;
};
