#include "TRcSupportControlIO.h"

#include "UTlFunc.h"

TRcSupportControlIO::~TRcSupportControlIO() = default;

int32_t TRcSupportControlIO::GetSignal() const
{
    if (m_connectorKind == KindTrigOut || m_connectorKind == KindTrigOutNarrow) {
        return m_signal ? UTlFunc::RoundClip_f64Tos32(*m_signal * 1000.0) : 0;
    }
    return m_signalLong.value_or(0);
}
