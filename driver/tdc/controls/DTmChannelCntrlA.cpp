#include "DTmChannelCntrlA.h"

#include "DTmDesc.h"

DTmChannelCntrlA::DTmChannelCntrlA(const DTmDesc& desc)
    : m_nbrTimings(desc.GetNbrTimings()), m_inputType(static_cast<uint8_t>(desc.GetInputType()))
{}
