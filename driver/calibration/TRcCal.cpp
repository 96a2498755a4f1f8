#include "TRcCal.h"

#include "TRcCalBinFileBufferIn.h"

bool TRcCal::IsNextId(TRcCalBinFileBufferIn& buffer, int32_t id)
{
    unsigned char next = 0;
    buffer.Get_u8(&next, TRcCalBinFileBufferIn::Peek);
    return next == static_cast<unsigned char>(id);
}
