#pragma once

#include "Z_Exception.h"

class Z_WarningException : public Z_Exception
{
public:
    using Z_Exception::Z_Exception;
    Z_WarningException(const Z_WarningException& other) = default;
    ~Z_WarningException() override;
};
