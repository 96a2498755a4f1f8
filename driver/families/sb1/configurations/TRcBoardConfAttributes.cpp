#include "TRcBoardConfAttributes.h"

#include "UTlAttrList.h"

#include <array>

namespace {

constexpr double ConfDeltaDelayLimit = 1e8;

} // namespace

TRcBoardConfAttributes::TRcBoardConfAttributes(UTlAttrList& attrList)
    : m_attrList(attrList),
      m_masterADCsampRate(0.0, "m_masterADCsampRate", MvAttrAccessReadOnly, MvAttrCategoryInternal,
                          MvAttrVisibilityPrivate, 0, "adcSampRate"),
      m_deltaDelay("m_deltaDelay", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate, 0,
                   "m_deltaDelay")
{
    m_deltaDelay.Init(0.0, -ConfDeltaDelayLimit, ConfDeltaDelayLimit);
    // Both or neither: no destructor runs for attributes whose construction
    // threw.
    m_attrList.AddAttributes(std::array<UTlAttrA*, 2>{&m_deltaDelay, &m_masterADCsampRate});
}

TRcBoardConfAttributes::~TRcBoardConfAttributes()
{
    m_attrList.RemoveAttribute(&m_deltaDelay);
    m_attrList.RemoveAttribute(&m_masterADCsampRate);
}

void TRcBoardConfAttributes::SetMasterAdcSampRate(double rate)
{
    m_masterADCsampRate.Set(rate, UTlAttrA::Consistency::SetOnly);
}

void TRcBoardConfAttributes::SetDeltaDelay(double delay)
{
    m_deltaDelay.Set(delay, UTlAttrA::Consistency::UpdateAttribute);
}
