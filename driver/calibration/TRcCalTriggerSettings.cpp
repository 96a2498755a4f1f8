#include "TRcCalTriggerSettings.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "UTlRunEachStep.h"

TRcCalTriggerSettings::TRcCalTriggerSettings(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc)
    : m_setup(measures.GetTriggerSetup()),
      m_source(m_setup != nullptr ? m_setup->GetSetupOfTrigSource(chanDesc) : nullptr), m_chanDesc(chanDesc)
{
    if (m_setup != nullptr) {
        m_trigClass = m_setup->GetTrigClass();
        m_pattern = m_setup->GetTrigSourcePattern();
    }
    if (m_source != nullptr) {
        m_slope = m_source->GetTrigSlope();
        m_level = m_source->GetTrigLevel();
        m_coupling = m_source->GetCoupling();
        m_hysteresis = m_source->GetTrigHysteresis();
    }
}

void TRcCalTriggerSettings::TriggerOnChannel(int32_t coupling) const
{
    if (m_setup != nullptr) {
        m_setup->SetTrigClass(0);
        m_setup->SetTrigSrcPattern(m_chanDesc.GetTrigSrcPattern());
    }
    if (m_source != nullptr) {
        m_source->SetCoupling(coupling);
    }
}

void TRcCalTriggerSettings::TriggerOnChannelAtZero() const
{
    TriggerOnChannel(1);
    if (m_source != nullptr) {
        m_source->SetTrigSlope(0);
        m_source->SetTrigLevel(0.0);
    }
}

void TRcCalTriggerSettings::Restore() const
{
    // Each setting goes back even when an earlier one throws (the source
    // pattern's, which allocates, running out of memory): one left out
    // would stay as the calibration made it for every later one.
    UTlRunEachStep(
        [this] {
            if (m_setup != nullptr) {
                m_setup->SetTrigClass(m_trigClass);
            }
        },
        [this] {
            if (m_setup != nullptr) {
                m_setup->SetTrigSrcPattern(m_pattern);
            }
        },
        [this] {
            if (m_source != nullptr) {
                m_source->SetTrigSlope(m_slope);
                m_source->SetTrigLevel(m_level);
                m_source->SetCoupling(m_coupling);
                m_source->SetTrigHysteresis(m_hysteresis);
            }
        });
}
