#include "GEnChannelSetup.h"

#include "DDrStatus.h"
#include "GEnTimebaseSetup.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr MvAttrAccess GenChanRW = MvAttrAccessReadWrite;
constexpr MvAttrCategory GenChanCategory = MvAttrCategoryChannel;
constexpr UTlAttrA::Consistency GenChanSetAndUpdate = UTlAttrA::Consistency::UpdateAttribute;

constexpr double GenChanImpedances[] = {50.0};
constexpr const char* GenChanWaveformNames[] = {"Invalid", "Sine",      "Square",  "Triangle",
                                                "Ramp Up", "Ramp Down", "Constant"};
constexpr double GenChanMaxFpgaFrequency = 500e6;
constexpr double GenChanMinFuncFrequency = 7629.0;
constexpr double GenChanMaxFuncFrequency = 500e6;
// Where the number starts in "Ch1VFSR ..." and "Ch1VOFFRANGE ...".
constexpr std::size_t GenChanFullScaleText = 7;
constexpr std::size_t GenChanOffsetRangeText = 12;
// The one full scale of the output, for 50 ohms and 1 megaohm alike.
constexpr std::array<bool, DDrChanSetupA::NbrFullScales> GenChanFullScales = [] {
    std::array<bool, DDrChanSetupA::NbrFullScales> offered{};
    offered[GEnChannelSetup::GeneratorFullScale] = true;
    return offered;
}();
// Every generator full scale has no offset range.
constexpr double GenChanOffsetRange = 0.0;

} // namespace

GEnChannelSetup::GEnChannelSetup(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                                 const Visibility& visibility)
    : DDrChanSetupA(attrList, chanDesc, visibility), m_attrList(attrList),
      m_published(visibility.GetLevel() == Visibility::Publish), m_userChanNbr(chanDesc.GetUserChanNbr()),
      m_interpolated("m_attrInterpolated", GenChanRW, GenChanCategory, m_userChanNbr, "chInterpolated"),
      m_enabled("m_attrEnabled", GenChanRW, GenChanCategory, m_userChanNbr, "chOutputEnabled"),
      m_opMode("m_attrOpMode", GenChanRW, GenChanCategory, m_userChanNbr, "chOperationMode"),
      m_fpgaFrequency("m_attrFpgaFrequency", GenChanRW, GenChanCategory, m_userChanNbr, "chFpgaFrequency"),
      m_arbWaveform("m_attrArbWaveform", GenChanRW, GenChanCategory, m_userChanNbr, "chArbWaveformHandle"),
      m_impedance("m_attrImpedance", GenChanRW, GenChanCategory, m_userChanNbr, false, "chOutputImpedance"),
      m_arbGain("m_attrArbGain", GenChanRW, GenChanCategory, m_userChanNbr, "chArbGain"),
      m_arbOffset("m_attrArbOffset", GenChanRW, GenChanCategory, m_userChanNbr, "chArbOffset"),
      m_funcWaveform("m_attrFuncWaveform", GenChanRW, GenChanCategory, m_userChanNbr, "chFuncWaveform"),
      m_funcAmplitude("m_attrFuncAmplitude", GenChanRW, GenChanCategory, m_userChanNbr, "chFuncAmplitude"),
      m_funcOffset("m_attrFuncOffset", GenChanRW, GenChanCategory, m_userChanNbr, "chFuncDCOffset"),
      m_funcFrequency("m_attrFuncFrequency", GenChanRW, GenChanCategory, m_userChanNbr, "chFuncFrequency"),
      m_funcStartPhase("m_attrFuncStartPhase", GenChanRW, GenChanCategory, m_userChanNbr, "chFuncStartPhase"),
      m_funcDutyCycle("m_attrFuncDutyCycle", GenChanRW, GenChanCategory, m_userChanNbr,
                      "chFuncDutyCycleHigh"),
      m_nbrOfBits(chanDesc.GetNbrOfDataBits(), "m_nbrOfBits", MvAttrAccessReadOnly, GenChanCategory,
                  MvAttrVisibilityPrivate, m_userChanNbr, "chGenDACBits")
{
    m_interpolated.Init(0, 2, false, nullptr, nullptr, nullptr);
    m_enabled.Init(0, 2, false, nullptr, nullptr, nullptr);
    m_opMode.Init(0, 2, false, nullptr, nullptr, nullptr);
    m_fpgaFrequency.Init(100e6, 0.0, GenChanMaxFpgaFrequency);
    m_arbWaveform.Init(0, 0, 1, 1);
    m_impedance.Init(0, 1, false, nullptr, nullptr, GenChanImpedances);
    m_arbGain.Init(1.0, 1.0, 1.0);
    m_arbOffset.Init(0.0, 0.0, 0.0);
    m_funcWaveform.Init(1, NbrWaveforms, false, GenChanWaveformNames, m_waveformAvailable.data(), nullptr);
    m_funcAmplitude.Init(0.4, 0.0, 0.5);
    m_funcOffset.Init(0.0, -0.5, 0.5);
    m_funcFrequency.Init(100e6, GenChanMinFuncFrequency, GenChanMaxFuncFrequency);
    m_funcStartPhase.Init(0.0, -180.0, 180.0);
    m_funcDutyCycle.Init(0.5, 0.001, 0.999);
    if (m_published) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(Attributes());
    }
}

GEnChannelSetup::~GEnChannelSetup()
{
    if (m_published) {
        for (UTlAttrA* attribute : Attributes()) {
            m_attrList.RemoveAttribute(attribute);
        }
    }
}

template <typename Visit> void GEnChannelSetup::ForEachSetting(Visit visit)
{
    visit(&GEnChannelSetup::m_opMode);
    visit(&GEnChannelSetup::m_enabled);
    visit(&GEnChannelSetup::m_impedance);
    visit(&GEnChannelSetup::m_arbGain);
    visit(&GEnChannelSetup::m_arbOffset);
    visit(&GEnChannelSetup::m_interpolated);
    visit(&GEnChannelSetup::m_funcWaveform);
    visit(&GEnChannelSetup::m_funcAmplitude);
    visit(&GEnChannelSetup::m_funcOffset);
    visit(&GEnChannelSetup::m_funcFrequency);
    visit(&GEnChannelSetup::m_funcStartPhase);
    visit(&GEnChannelSetup::m_funcDutyCycle);
    visit(&GEnChannelSetup::m_fpgaFrequency);
    visit(&GEnChannelSetup::m_arbWaveform);
}

std::array<UTlAttrA*, GEnChannelSetup::NbrSettings + 1> GEnChannelSetup::Attributes()
{
    std::array<UTlAttrA*, NbrSettings + 1> attributes{};
    size_t next = 0;
    ForEachSetting([this, &attributes, &next](auto member) { attributes[next++] = &(this->*member); });
    attributes[next] = &m_nbrOfBits;
    return attributes;
}

void GEnChannelSetup::BackAnnotate()
{
    ForEachSetting([this](auto member) { (this->*member).BackAnnotate(); });
}

void GEnChannelSetup::SaveSetup()
{
    ForEachSetting([this](auto member) { (this->*member).SaveParam(); });
}

GEnChannelSetup& GEnChannelSetup::Copy(const GEnChannelSetup& other)
{
    DDrChanSetupA::Copy(other);
    ForEachSetting([this, &other](auto member) { (this->*member).CopyCoherent(other.*member); });
    // The copied waveform choice would go on reading the other setup's
    // flags, which may go first.
    m_funcWaveform.SetAvailable(m_waveformAvailable.data());
    return *this;
}

DDrStatus GEnChannelSetup::Update()
{
    m_opMode.Update();
    m_enabled.Update();
    m_impedance.Update();
    m_arbOffset.SetLimits(0.0, 0.0);
    m_arbOffset.Update();
    m_interpolated.Update();
    if (m_timebase != nullptr) {
        const double fs = m_timebase->GetFrequencySamples();
        // With interpolation the waveform's samples go out at half the
        // clock: a period of fewer than two of them would play as a lower
        // frequency than the one set.
        const double sampleRate = m_interpolated.Get() != 0 ? fs / 2.0 : fs;
        m_funcFrequency.SetLimits(fs / MaxSamplesPerPeriod, sampleRate / MinSamplesPerPeriod);
        // The maker's modes run their cores at the full sample clock.
        const int32_t mode = m_timebase->GetFpgaMode();
        const bool fullClock =
            mode == GEnTimebaseSetup::FpgaVornellDds || mode == GEnTimebaseSetup::FpgaVornellDualTone;
        m_fpgaFrequency.SetLimits(0.0, fullClock ? fs : fs / 2.0);
    }
    m_funcWaveform.Update();
    m_funcAmplitude.Update();
    m_funcOffset.Update();
    m_funcFrequency.Update();
    m_funcStartPhase.Update();
    m_funcDutyCycle.Update();
    m_fpgaFrequency.Update();
    m_arbWaveform.Update();
    return DDrStatus();
}

DDrStatus GEnChannelSetup::SetStandardFunction(int32_t waveform, double amplitude, double offset,
                                               double frequency, double startPhase)
{
    DDrStatus status = m_funcWaveform.Set(waveform, GenChanSetAndUpdate);
    status.KeepWorse(m_funcAmplitude.Set(amplitude, GenChanSetAndUpdate));
    status.KeepWorse(m_funcOffset.Set(offset, GenChanSetAndUpdate));
    status.KeepWorse(m_funcFrequency.Set(frequency, GenChanSetAndUpdate));
    status.KeepWorse(m_funcStartPhase.Set(startPhase, GenChanSetAndUpdate));
    return status;
}

GEnChannelSetup::StdFunction GEnChannelSetup::GetStdFunction() const
{
    return {m_funcWaveform.Get(), m_funcAmplitude.Get(), m_funcOffset.Get(), m_funcFrequency.Get(),
            m_funcStartPhase.Get()};
}

void GEnChannelSetup::GetStdFuncParams(int32_t* waveform, double* amplitude, double* offset,
                                       double* frequency, double* startPhase) const
{
    const StdFunction function = GetStdFunction();
    if (waveform != nullptr) {
        *waveform = function.waveform;
    }
    if (amplitude != nullptr) {
        *amplitude = function.amplitude;
    }
    if (offset != nullptr) {
        *offset = function.offset;
    }
    if (frequency != nullptr) {
        *frequency = function.frequency;
    }
    if (startPhase != nullptr) {
        *startPhase = function.startPhase;
    }
}

MvFixedFS GEnChannelSetup::ExtractFScaleIndex(const char* text) const
{
    return NthOfferedFullScale(text, GenChanFullScales);
}

bool GEnChannelSetup::IsAvailableFScale(MvFixedFS index)
{
    return index >= 0 && index < NbrFullScales && GenChanFullScales[static_cast<std::size_t>(index)];
}

// The number starts at a fixed place of the request; a request too short
// to reach it has an empty number, which names no full scale.
DDrStatus GEnChannelSetup::GetInfo(const char* request, void* answer) const
{
    if (request == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const bool fullScaleItem = std::strstr(request, "VFSR") != nullptr;
    if (!fullScaleItem && std::strstr(request, "VOFFRANGE") == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (answer == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    const std::size_t length = std::strlen(request);
    const MvFixedFS code = ExtractFScaleIndex(
        request + std::min(fullScaleItem ? GenChanFullScaleText : GenChanOffsetRangeText, length));
    if (code == -1) {
        const int32_t count = NbrAvailableFullScales;
        std::memcpy(answer, &count, sizeof count);
    } else if (code >= 0) {
        const double value = fullScaleItem ? ConvertFullScaleToVolts(code) : GenChanOffsetRange;
        std::memcpy(answer, &value, sizeof value);
    }
    return DDrStatus();
}

DDrStatus GEnChannelSetup::SetCoupling(int32_t coupling) const
{
    return coupling == FixedCoupling ? DDrStatus() : DDrStatus(MVG4_ERROR_VALUE_NOT_SUPPORTED);
}

DDrStatus GEnChannelSetup::SetFilter(int32_t filter) const
{
    return filter == FixedFilter ? DDrStatus() : DDrStatus(MVG4_ERROR_VALUE_NOT_SUPPORTED);
}

DDrStatus GEnChannelSetup::SetFullScale(double volts)
{
    return m_arbGain.Set(volts / 2.0, UTlAttrA::Consistency::SetOnly);
}

DDrStatus GEnChannelSetup::SetOffset(double volts)
{
    return m_arbOffset.Set(volts, GenChanSetAndUpdate);
}

DDrStatus GEnChannelSetup::SetInterpolated(bool interpolated)
{
    return m_interpolated.Set(interpolated ? 1 : 0, GenChanSetAndUpdate);
}

DDrStatus GEnChannelSetup::SetOutputEnabled(bool enabled)
{
    return m_enabled.Set(enabled ? 1 : 0, GenChanSetAndUpdate);
}

DDrStatus GEnChannelSetup::SetOperationMode(int32_t mode)
{
    return m_opMode.Set(mode, GenChanSetAndUpdate);
}

DDrStatus GEnChannelSetup::SetArbWaveformHandle(int32_t handle)
{
    return m_arbWaveform.Set(handle, GenChanSetAndUpdate);
}

DDrStatus GEnChannelSetup::SetFpgaFrequency(double frequency)
{
    return m_fpgaFrequency.Set(frequency, GenChanSetAndUpdate);
}
