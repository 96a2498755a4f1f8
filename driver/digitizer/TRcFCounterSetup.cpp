#include "TRcFCounterSetup.h"

#include "DDrStatus.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>

namespace {

constexpr TRcDescBoardA::FCounterType CounterWithSettings = 1;
constexpr double CounterMaxTarget = 1e12;
constexpr double CounterDefaultAperture = 0.001;
constexpr double CounterMinAperture = 0.0001;
constexpr double CounterMaxAperture = 1000.0;
// The descriptor's channel count is an EEPROM field: the table of signals
// stays of a sane size whatever it says.
constexpr int32_t CounterMaxDigChannels = 1024;

const char* const CounterMeasureNames[TRcFCounterSetup::NbrMeasures] = {"Frequency", "Period",
                                                                        "TotalizeByTime", "TotalizeByGate"};

} // namespace

TRcFCounterSetup::TRcFCounterSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                   const TRcTriggerSetup* triggerSetup, const DDrBoardId& boardId,
                                   const Visibility& visibility)
    : m_attrList(attrList),
      m_signalChannel("m_signalChannel", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                      MvAttrVisibilityPublic, 0, "fcSignalChannel"),
      m_measureType("m_measureType", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                    0, "fcMeasure"),
      m_targetValue("m_targetValue", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                    0, "fcTargetValue"),
      m_apertureTime("m_apertureTime", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                     MvAttrVisibilityPublic, 0, "fcApertureTime"),
      m_fcReserved("m_fcReserved", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                   "fcReserved"),
      m_fcFlags("m_fcFlags", MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                "fcFlags"),
      m_counterType(boardDesc.GetFCounterType())
{
    if (m_counterType != CounterWithSettings) {
        return;
    }
    const int32_t channels = std::clamp(boardDesc.GetNbrOfDigChannels(), 0, CounterMaxDigChannels);
    m_nbrSignalChannels = (channels + 1) * EntriesPerChannel;
    m_signalAvailable = std::make_unique<bool[]>(static_cast<size_t>(m_nbrSignalChannels));
    m_measureAvailable.fill(true);
    const int32_t sources = triggerSetup != nullptr ? triggerSetup->GetNbrOfInternalTrigSources(boardId) : 0;
    for (int32_t index = 0; index < sources; ++index) {
        const int32_t user = triggerSetup->GetSource(boardId, index)->GetChanDesc()->GetUserChanNbr();
        if (user < 1) {
            m_signalAvailable[1] = true;
        } else if (user < m_nbrSignalChannels) {
            m_signalAvailable[static_cast<size_t>(user)] = true;
        }
    }
    m_signalChannel.Init(1, m_nbrSignalChannels, false, nullptr, m_signalAvailable.get(), nullptr);
    m_measureType.Init(0, NbrMeasures, false, CounterMeasureNames, m_measureAvailable.data(), nullptr);
    m_targetValue.Init(0.0, 0.0, CounterMaxTarget);
    m_apertureTime.Init(CounterDefaultAperture, CounterMinAperture, CounterMaxAperture);
    m_fcReserved.Init(0.0, 0.0, 0.0);
    m_fcFlags.Init(0, 0, 0, 1);
    if (visibility.GetLevel() == Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(
            std::array<UTlAttrA*, 4>{&m_signalChannel, &m_measureType, &m_targetValue, &m_apertureTime});
    }
}

TRcFCounterSetup::~TRcFCounterSetup()
{
    m_attrList.RemoveAttribute(&m_signalChannel);
    m_attrList.RemoveAttribute(&m_measureType);
    m_attrList.RemoveAttribute(&m_targetValue);
    m_attrList.RemoveAttribute(&m_apertureTime);
}

void TRcFCounterSetup::BackAnnotate()
{
    m_signalChannel.BackAnnotate();
    m_measureType.BackAnnotate();
    m_targetValue.BackAnnotate();
    m_apertureTime.BackAnnotate();
    m_fcReserved.BackAnnotate();
    m_fcFlags.BackAnnotate();
}

void TRcFCounterSetup::SaveSetup()
{
    m_signalChannel.SaveParam();
    m_measureType.SaveParam();
    m_targetValue.SaveParam();
    m_apertureTime.SaveParam();
    m_fcReserved.SaveParam();
    m_fcFlags.SaveParam();
}

DDrStatus TRcFCounterSetup::Update()
{
    m_signalChannel.Update();
    m_measureType.Update();
    m_targetValue.Update();
    m_apertureTime.Update();
    m_fcReserved.Update();
    m_fcFlags.Update();
    return DDrStatus();
}
