#include "AWgTriggerSetupStd.h"

#include "AWgDesc.h"
#include "AWgSetupFlags.h"
#include "AWgTriggerSource.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t MaskBits = 32;

} // namespace

const char* const AWgTriggerSetupStd::ClassNames[NbrClasses] = {"Edge ", "Width", "I'val"};

AWgTriggerSetupStd::AWgTriggerSetupStd(const AWgDesc& desc)
    : m_trigClass("m_trigClass", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_sourcePattern("m_sourcePattern", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0)
{
    // A negative count has no source; from 32 sources on every bit of the
    // mask names one.
    m_nbrTrigSources = std::max(desc.Get(AWgDesc::NbrTrig), 0);
    for (int32_t source = 0; source < m_nbrTrigSources; ++source) {
        m_sources.push_back(std::make_unique<AWgTriggerSource>(desc));
    }
    m_allSourcesMask = m_nbrTrigSources >= MaskBits ? 0xFFFFFFFFu : (1u << m_nbrTrigSources) - 1u;
    m_sourcePattern.Init(1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1);
    AWgSetupFlags::FillFromBits(m_availClass.data(), NbrClasses, desc.Get(AWgDesc::TrClass) & 0x7);
    m_trigClass.Init(0, NbrClasses, false, ClassNames, m_availClass.data(), nullptr);
}

AWgTriggerSetupStd::~AWgTriggerSetupStd() = default;

void AWgTriggerSetupStd::BackAnnotate()
{
    for (const auto& source : m_sources) {
        source->BackAnnotate();
    }
    m_trigClass.BackAnnotate();
    m_sourcePattern.BackAnnotate();
}

void AWgTriggerSetupStd::SaveSetup()
{
    for (const auto& source : m_sources) {
        source->SaveSetup();
    }
    m_trigClass.SaveParam();
    m_sourcePattern.SaveParam();
}

DDrStatus AWgTriggerSetupStd::Update()
{
    for (const auto& source : m_sources) {
        source->Update();
    }
    m_trigClass.Update();
    m_sourcePattern.Update();
    return DDrStatus();
}

AWgTriggerSource* AWgTriggerSetupStd::GetSetupOfTrigSource(int32_t source) const
{
    if (source >= 0 || source < -m_nbrTrigSources) {
        return nullptr;
    }
    return m_sources[static_cast<size_t>(-source - 1)].get();
}

int32_t AWgTriggerSetupStd::GetTrigClass() const
{
    return m_trigClass.Get();
}

int32_t AWgTriggerSetupStd::GetTrigSourcePattern() const
{
    return m_sourcePattern.Get();
}

DDrStatus AWgTriggerSetupStd::SetTrigClass(int32_t trigClass)
{
    return m_trigClass.Set(trigClass, UTlAttrA::Consistency::SetOnly);
}

DDrStatus AWgTriggerSetupStd::SetTrigSrcPattern(int32_t pattern)
{
    const auto bits = static_cast<uint32_t>(pattern);
    if ((bits & m_allSourcesMask) == 0 || (bits & ~m_allSourcesMask) != 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    return m_sourcePattern.Set(pattern, UTlAttrA::Consistency::SetOnly);
}
