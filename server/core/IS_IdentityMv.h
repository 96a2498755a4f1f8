#pragma once

#include "IS_IdentityBase.h"

// The identity of an instrument of the driver library, or of one module of
// a multi-module instrument, read through the driver's C interface. Every
// failing call is reported to the server collector; the record keeps its
// start values for what was not read.
class IS_IdentityMv : public IS_IdentityBase
{
public:
    IS_IdentityMv(uint32_t driverHandle, int32_t instrumentClass);
    IS_IdentityMv(uint32_t driverHandle, int32_t moduleIndex, int32_t instrumentClass);

    void Update() override;

private:
    void UpdateInstrument();
    void UpdateModule();
};
