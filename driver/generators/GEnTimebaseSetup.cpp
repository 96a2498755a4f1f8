#include "GEnTimebaseSetup.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcTbSetup.h"
#include "UTlAttrList.h"

#include <iterator>

namespace {

constexpr MvAttrAccess RW = MvAttrAccessReadWrite;
constexpr MvAttrAccess RO = MvAttrAccessReadOnly;
constexpr MvAttrCategory Instrument = MvAttrCategoryInstrument;
constexpr UTlAttrA::Consistency SetAndUpdate = UTlAttrA::Consistency::UpdateAttribute;

constexpr double InternalSampleClock = 1e9;
constexpr double MaxExtClockFrequency = 2.2e9;
constexpr int32_t WaveformQuantum = 8;
constexpr int32_t MinWaveformSize = 24;
constexpr int32_t MaxWaveformSize = 0x1FF80;
constexpr double RepeatSampleInterval = 2.5e-9;

constexpr int32_t OutputModeValues[] = {0, 1, 2, 501};
constexpr const char* OutputModeNames[] = {"Standard Functions", "Arbitrary Waveform", "Arbitrary Sequence",
                                           "FGPA Generation"};
constexpr int32_t RefClockValues[] = {0, 1, 101, 501, 502};
constexpr const char* RefClockNames[] = {"RefClk Internal", "RefClk External", "RefClk RTSI Clock",
                                         "RefClk External Clock", "RefClk Start/Stop Clock"};
constexpr int32_t FpgaModeValues[] = {0, 1, 2, 3, 501, 502};
constexpr const char* FpgaModeNames[] = {"FPGA DDS",      "FPGA Repeat",      "FPGA Manual",
                                         "FPGA DualTone", "FPGA Vornell DDS", "FPGA Vornell DualTone"};

template <typename Attribute, typename Value>
DDrStatus SetAndUpdateAttribute(Attribute& attribute, Value value)
{
    return attribute.Set(value, SetAndUpdate);
}

} // namespace

GEnTimebaseSetup::GEnTimebaseSetup(UTlAttrList* attrList, int32_t genGroup, int32_t genMemory,
                                   TRcAcqSetup* acqSetup, TRcTbSetup* tbSetup, const Visibility& visibility)
    : m_attrList(visibility.GetLevel() == Visibility::Publish ? attrList : nullptr), m_acqSetup(acqSetup),
      m_tbSetup(tbSetup), m_genGroup(genGroup), m_genMemory(genMemory),
      m_outputMode("m_attrOutputMode", RW, Instrument, 0, "OutputMode"),
      m_refClockSource("m_attrRefClockSource", RW, Instrument, 0, "RefClockSource"),
      m_extClockFrequency("m_attrExtClockFrequency", RW, Instrument, 0, "ExtClockFrequency"),
      m_fpgaMode("m_attrFpgaMode", RW, Instrument, 0, "FpgaMode"),
      m_arbSampleRate("m_attrArbSampleRate", RW, Instrument, 0, "ArbSampleRate"),
      m_maxNumWaveforms("m_attrMaxNumWaveforms", RO, Instrument, 0, "MaxNumWaveforms"),
      m_waveformQuantum("m_attrWaveformQuantum", RO, Instrument, 0, "WaveformQuantum"),
      m_minWaveformSize("m_attrMinWaveformSize", RO, Instrument, 0, "MinWaveformSize"),
      m_maxWaveformSize("m_attrMaxWaveformSize", RO, Instrument, 0, "MaxWaveformSize"),
      m_arbWaveformSize("m_attrArbWaveformSize", RW, Instrument, 0, "ArbWaveformSize")
{
    m_outputMode.Init(OutputStandard, static_cast<int32_t>(std::size(OutputModeValues)), OutputModeValues,
                      OutputModeNames);
    m_outputMode.SetAvailable(OutputSequence, false);
    m_refClockSource.Init(RefClkInternal, static_cast<int32_t>(std::size(RefClockValues)), RefClockValues,
                          RefClockNames);
    m_refClockSource.SetAvailable(RefClkRtsi, false);
    m_extClockFrequency.Init(500e6, 0.0, MaxExtClockFrequency);
    m_fpgaMode.Init(0, static_cast<int32_t>(std::size(FpgaModeValues)), FpgaModeValues, FpgaModeNames);
    m_arbSampleRate.Init(InternalSampleClock, InternalSampleClock, InternalSampleClock);
    m_maxNumWaveforms.Init(1, 1, 1, 1);
    m_waveformQuantum.Init(WaveformQuantum, WaveformQuantum, WaveformQuantum, 1);
    m_minWaveformSize.Init(MinWaveformSize, MinWaveformSize, MinWaveformSize, 1);
    m_maxWaveformSize.Init(MaxWaveformSize, MaxWaveformSize, MaxWaveformSize, 1);
    m_arbWaveformSize.Init(MinWaveformSize, MinWaveformSize, MaxWaveformSize, 1);
    if (m_attrList != nullptr) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList->AddAttributes(Attributes());
    }
}

GEnTimebaseSetup::~GEnTimebaseSetup()
{
    if (m_attrList != nullptr) {
        for (UTlAttrA* attribute : Attributes()) {
            m_attrList->RemoveAttribute(attribute);
        }
    }
}

std::array<UTlAttrA*, GEnTimebaseSetup::NbrAttributes> GEnTimebaseSetup::Attributes()
{
    return {&m_outputMode,      &m_refClockSource,  &m_extClockFrequency, &m_fpgaMode,
            &m_arbSampleRate,   &m_maxNumWaveforms, &m_waveformQuantum,   &m_minWaveformSize,
            &m_maxWaveformSize, &m_arbWaveformSize};
}

template <typename Visit> void GEnTimebaseSetup::ForEachSetting(Visit visit)
{
    visit(m_outputMode);
    visit(m_refClockSource);
    visit(m_extClockFrequency);
    visit(m_fpgaMode);
    visit(m_arbSampleRate);
    visit(m_arbWaveformSize);
}

void GEnTimebaseSetup::BackAnnotate()
{
    ForEachSetting([](UTlAttrCoherentA& attribute) { attribute.BackAnnotate(); });
}

void GEnTimebaseSetup::SaveSetup()
{
    ForEachSetting([](UTlAttrCoherentA& attribute) { attribute.SaveParam(); });
}

DDrStatus GEnTimebaseSetup::Update()
{
    m_outputMode.Update();
    m_refClockSource.Update();
    m_extClockFrequency.Update();
    m_fpgaMode.Update();
    if (m_acqSetup != nullptr) {
        const TRcAcqSetup::AcqMode acqMode = m_acqSetup->GetAcqMode(UTlVar::Status::Coherent);
        if (GetOutputMode() == OutputFpga && GetFpgaMode() == FpgaRepeat) {
            if (acqMode != TRcAcqSetup::AcqMode::AcqRepeat) {
                if (m_tbSetup != nullptr) {
                    m_tbSetup->SetIntCkSampInterval(RepeatSampleInterval);
                }
                m_acqSetup->SetAcqMode(TRcAcqSetup::AcqMode::AcqRepeat);
            }
        } else if (acqMode == TRcAcqSetup::AcqMode::AcqRepeat) {
            m_acqSetup->SetAcqMode(TRcAcqSetup::AcqMode::AcqDigitizer);
        }
    }
    m_arbSampleRate.Update();
    m_arbWaveformSize.Update();
    return DDrStatus();
}

void GEnTimebaseSetup::Copy(const GEnTimebaseSetup& other)
{
    m_outputMode.CopyCoherent(other.m_outputMode);
    m_refClockSource.CopyCoherent(other.m_refClockSource);
    m_extClockFrequency.CopyCoherent(other.m_extClockFrequency);
    m_fpgaMode.CopyCoherent(other.m_fpgaMode);
    m_arbSampleRate.CopyCoherent(other.m_arbSampleRate);
    m_arbWaveformSize.CopyCoherent(other.m_arbWaveformSize);
}

void GEnTimebaseSetup::ConfigVornellDDS(bool available)
{
    m_fpgaMode.SetAvailable(FpgaVornellDds, available);
    m_fpgaMode.SetAvailable(FpgaVornellDualTone, available);
}

DDrStatus GEnTimebaseSetup::SetOutputMode(int32_t mode)
{
    return SetAndUpdateAttribute(m_outputMode, mode);
}

DDrStatus GEnTimebaseSetup::SetRefClockSource(int32_t source)
{
    return SetAndUpdateAttribute(m_refClockSource, source);
}

DDrStatus GEnTimebaseSetup::SetExtClockFrequency(double frequency)
{
    return SetAndUpdateAttribute(m_extClockFrequency, frequency);
}

DDrStatus GEnTimebaseSetup::SetFpgaMode(int32_t mode)
{
    return SetAndUpdateAttribute(m_fpgaMode, mode);
}

DDrStatus GEnTimebaseSetup::SetArbWaveformSize(int32_t size)
{
    return SetAndUpdateAttribute(m_arbWaveformSize, size);
}

double GEnTimebaseSetup::GetFrequencySamples() const
{
    const int32_t source = GetRefClockSource();
    return source == RefClkExternalClock || source == RefClkStartStopClock ? GetExtClockFrequency()
                                                                           : InternalSampleClock;
}
