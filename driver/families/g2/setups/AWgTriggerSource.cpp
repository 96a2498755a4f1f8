#include "AWgTriggerSource.h"

#include "AWgDesc.h"
#include "AWgSetupFlags.h"
#include "DDrStatus.h"

const char* const AWgTriggerSource::CouplingNames[NbrCouplings] = {"DC   ", "AC   ", "unused", "DC50 ",
                                                                   "AC50 "};
const char* const AWgTriggerSource::SlopeNames[NbrSlopes] = {"Pos",      "Neg",    "WindowOut",
                                                             "WindowIn", "HFDiv4", "SpikeStretcher"};

AWgTriggerSource::AWgTriggerSource(const AWgDesc& desc)
    : m_coupling("m_coupling", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_level("m_level", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_slope("m_slope", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_levelRange(static_cast<double>(desc.Get(AWgDesc::TrigRng) / 2))
{
    AWgSetupFlags::FillFromBits(m_availCoupling.data(), NbrCouplings, desc.Get(AWgDesc::TrCoup) & 0xFFFF);
    AWgSetupFlags::FillFromBits(m_availSlope.data(), NbrSlopes, desc.Get(AWgDesc::TrSlope));
    m_coupling.Init(0, NbrCouplings, false, CouplingNames, m_availCoupling.data(), nullptr);
    m_slope.Init(0, NbrSlopes, false, SlopeNames, m_availSlope.data(), nullptr);
    m_level.Init(0.0, -m_levelRange, m_levelRange);
}

AWgTriggerSource::~AWgTriggerSource() = default;

void AWgTriggerSource::BackAnnotate()
{
    m_coupling.BackAnnotate();
    m_level.BackAnnotate();
    m_slope.BackAnnotate();
}

void AWgTriggerSource::SaveSetup()
{
    m_coupling.SaveParam();
    m_level.SaveParam();
    m_slope.SaveParam();
}

DDrStatus AWgTriggerSource::Update()
{
    m_coupling.Update();
    m_level.Update();
    m_slope.Update();
    return DDrStatus();
}

bool AWgTriggerSource::IsCouplingAvailable(int32_t coupling) const
{
    return coupling >= 0 && coupling < NbrCouplings && m_availCoupling[static_cast<size_t>(coupling)];
}

bool AWgTriggerSource::IsSlopeAvailable(int32_t slope) const
{
    return slope >= 0 && slope < NbrSlopes && m_availSlope[static_cast<size_t>(slope)];
}
