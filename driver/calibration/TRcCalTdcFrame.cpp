#include "TRcCalTdcFrame.h"

#include "TRcBoardConfA.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcTbSetup.h"
#include "UTlRunEachStep.h"

namespace {

constexpr int32_t TdcFrameSamples = 10;

} // namespace

TRcCalTdcFrame::TRcCalTdcFrame(TRcCalibratorMeasuresA& measures)
    : m_measures(measures), m_tbSetup(measures.GetTimeBaseSetup()), m_boardConf(measures.GetBoardConf())
{
    if (m_tbSetup != nullptr) {
        m_samples = m_tbSetup->GetMemSamples(UTlVar::Status::Requested);
        m_delay = m_tbSetup->GetDelay(UTlVar::Status::Requested);
    }
}

void TRcCalTdcFrame::Enter() const
{
    m_boardConf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveOneAdc);
    m_tbSetup->SetMemSamples(TdcFrameSamples);
    m_tbSetup->SetDelay(0.0);
    m_tbSetup->Update(false);
}

void TRcCalTdcFrame::Restore(TRcCalStatus& status) const
{
    // Each step runs even when an earlier one throws (an update that runs out
    // of memory): a step left out would leave its setting as the run made it.
    UTlRunEachStep(
        [this] {
            m_tbSetup->SetMemSamples(m_samples);
            m_tbSetup->Update(false);
        },
        [this] {
            m_tbSetup->SetDelay(m_delay);
            m_tbSetup->Update(false);
        },
        [this] { m_boardConf->SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAllAdcs); },
        [this, &status] {
            if (!status.IsInterrupted()) {
                m_measures.AcquireNothing_OnlyComputeConfig(status);
            }
        });
}
