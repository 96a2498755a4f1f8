#include "TRcFamilySb1.h"

#include "TRcBoardConfKX996.h"
#include "TRcDesc.h"

void TRcFamilySb1::Register()
{
    TRcDesc::SetFreqScalesHook(&TRcBoardConfKX996::GetFreqScales);
}
