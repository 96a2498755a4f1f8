#include "TRcCalFlags.h"

TRcCalFlags::TRcCalFlags(int32_t type, int32_t channelNbr, int32_t flagBits, const TRcChanDesc* chanDesc)
    : DDrCalFlags(type, channelNbr, flagBits), m_chanDesc(chanDesc)
{}
