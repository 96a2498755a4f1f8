#include "TRcTriggerSource.h"

#include "TRcChanDesc.h"

namespace {

constexpr TRcTriggerSource::TrgCoupling SourceDC = 1;
constexpr TRcTriggerSource::TrgCoupling SourceAC = 2;
constexpr TRcTriggerSource::TrgCoupling SourceHFRej = 3;
constexpr TRcTriggerSource::Impedance Source1M = 1;
constexpr TRcTriggerSource::Impedance Source50 = 2;

} // namespace

TRcTriggerSource::~TRcTriggerSource() = default;

TRcDescTrigA::TrgCouplAndImp TRcTriggerSource::GetOldCouplAndImp() const
{
    TRcDescTrigA::TrgCouplAndImp combined = 0;
    FromNewToOld(m_trigCoupling, m_trigImpedance, combined);
    return combined;
}

void TRcTriggerSource::FromNewToOld(const TrgCoupling& coupling, const Impedance& impedance,
                                    TRcDescTrigA::TrgCouplAndImp& combined) const
{
    combined = 0;
    if (coupling == SourceHFRej) {
        combined = 2;
    } else if (impedance == Source1M) {
        combined = coupling == SourceAC ? 1 : 0;
    } else if (impedance == Source50) {
        if (coupling == SourceDC) {
            combined = m_hasBothImpedances ? 3 : 0;
        } else if (coupling == SourceAC) {
            combined = m_hasBothImpedances ? 4 : 1;
        }
    }
}

MvCalImpIndex TRcTriggerSource::GetCalImpIndex() const
{
    if (m_chanDesc != nullptr && m_chanDesc->GetUse50OhmAs1MOhmValues()) {
        return 0;
    }
    return m_trigImpedance == 1 || m_trigImpedance == 3 ? 1 : 0;
}
