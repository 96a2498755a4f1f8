#include "DDrProgress.h"

#include "DDrStatus.h"
#include "UTlAttrList.h"

#include <algorithm>

namespace {

constexpr double HiddenProgress = -1.0;
constexpr double FullProgress = 100.0;

} // namespace

DDrProgress::DDrProgress(const char* alias)
    : m_progress("m_calProgress", MvAttrAccessReadOnly, MvAttrCategoryInternal, 0, alias)
{
    m_progress.Init(HiddenProgress, HiddenProgress, FullProgress);
}

DDrProgress::~DDrProgress() = default;

void DDrProgress::InitDevice(uint32_t devices)
{
    m_devices = devices;
    m_deviceIndex = 0;
    m_families = 1;
    m_familyIndex = 0;
    m_steps = 1;
    m_stepIndex = 0;
}

void DDrProgress::InitFamily(uint32_t families)
{
    m_families = families;
    m_familyIndex = 0;
}

void DDrProgress::InitStep(uint32_t steps)
{
    m_steps = steps;
    m_stepIndex = 0;
}

DDrStatus DDrProgress::NextDevice()
{
    ++m_deviceIndex;
    m_familyIndex = 0;
    m_stepIndex = 0;
    return Calculate();
}

DDrStatus DDrProgress::NextFamily()
{
    ++m_familyIndex;
    return Calculate();
}

DDrStatus DDrProgress::NextStep()
{
    ++m_stepIndex;
    return Calculate();
}

DDrStatus DDrProgress::SetStep(uint32_t step)
{
    m_stepIndex = step;
    return Calculate();
}

DDrStatus DDrProgress::CompletedSteps()
{
    // A sequence that advanced after its last step is past the last step
    // already: the steps are complete and the bar must not go back.
    m_stepIndex = std::max(m_stepIndex, m_steps - 1);
    return Calculate();
}

DDrStatus DDrProgress::Calculate()
{
    // Without counts the result is not a number, which the attribute
    // refuses; callers initialise the counts first.
    const double perDevice = FullProgress / m_devices;
    const double perFamily = perDevice / m_families;
    const double perStep = perFamily / m_steps;
    return SetProgress(perDevice * m_deviceIndex + perFamily * m_familyIndex + perStep * m_stepIndex);
}

DDrStatus DDrProgress::Hide()
{
    return SetProgress(HiddenProgress);
}

DDrStatus DDrProgress::Show()
{
    if (m_progress.Get() != HiddenProgress) {
        return DDrStatus();
    }
    return SetProgress(0.0);
}

DDrStatus DDrProgress::SetProgress(double percent)
{
    return m_progress.Set(percent, UTlAttrA::Consistency::UpdateAttribute);
}

void DDrProgress::AddAttribute(UTlAttrList& list)
{
    list.AddAttribute(&m_progress);
}

void DDrProgress::RemoveAttribute(UTlAttrList& list)
{
    list.RemoveAttribute(&m_progress);
}
