#include "DTmParametersTDC.h"

const DTmParametersTDC DTmParametersTDC::Default = DTmParametersTDC::MakeDefault();

DTmParametersTDC DTmParametersTDC::MakeDefault()
{
    DTmParametersTDC block{};
    block.clockReference = 1;
    return block;
}
