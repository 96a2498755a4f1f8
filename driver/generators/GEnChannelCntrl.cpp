#include "GEnChannelCntrl.h"

#include "DDrBoardId.h"
#include "GEnChannelSetup.h"
#include "GEnCommonCntrl.h"
#include "GEnDAC_AD973x.h"
#include "GEnTOR866Cntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_DeviceA.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"
#include "TRcInstrSetup.h"
#include "TRcTOR866.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int32_t GenSamplesPerBlock = 8;
constexpr int32_t GenShortBufferBlocks = 3;
constexpr int32_t GenShortBufferRaise = 4;
constexpr int32_t GenFallbackBlocks = 4;
constexpr int32_t GenOtherModeBlocks = 128;
constexpr double GenCodeScale = 32767.0;
constexpr double GenCodeLowest = -32768.0;
constexpr double GenCodeHighest = 32766.0;
constexpr int32_t GenInterruptStatusOffset = 0x1C;
constexpr int32_t GenOpModeOnePeriod = 1;

enum GenWaveform : int32_t
{
    GenSine = 1,
    GenSquare = 2,
    GenTriangle = 3,
    GenRampUp = 4,
    GenRampDown = 5,
    GenConstant = 6,
};

// Into [0, 1): a negative value gets 1 added until it is not negative; a
// value of 1 or more loses its integer part.
double Wrap(double x)
{
    while (x < 0.0) {
        x += 1.0;
    }
    return x >= 1.0 ? x - std::floor(x) : x;
}

double Shape(int32_t waveform, double x)
{
    switch (waveform) {
    case GenSine:
        return std::sin(2.0 * std::numbers::pi * x);
    case GenSquare:
        return x < 0.5 ? -1.0 : 1.0;
    case GenTriangle:
        return x < 0.25 ? 4.0 * x : x < 0.75 ? 4.0 * (0.5 - x) : 4.0 * (x - 1.0);
    case GenRampUp:
        return x < 0.5 ? 2.0 * x : 2.0 * (x - 1.0);
    case GenRampDown:
        return x < 0.5 ? -2.0 * x : 2.0 * (1.0 - x);
    default:
        return 0.0;
    }
}

int16_t Code(double value)
{
    const double code = std::trunc(value);
    if (std::isnan(code)) {
        return 0;
    }
    return static_cast<int16_t>(std::clamp(code, GenCodeLowest, GenCodeHighest));
}

std::unique_ptr<UTlAttrLong> DmyAttribute(const char* kind, const char* word, int32_t channel, int32_t bit)
{
    char name[48];
    char alias[48];
    std::snprintf(name, sizeof name, "m_attrDmy%sPP[%d]", kind, static_cast<int>(bit));
    std::snprintf(alias, sizeof alias, "Ch%d bit%d DMY %s", static_cast<int>(channel), static_cast<int>(bit),
                  word);
    return std::make_unique<UTlAttrLong>(0, name, MvAttrAccessReadOnly, MvAttrCategoryInternal,
                                         MvAttrVisibilityPrivate, channel, alias);
}

} // namespace

GEnChannelCntrl::GEnChannelCntrl(DDrPartList& parts, UTlAttrList& attrList, const TRcDesc& desc,
                                 const TRcChanDesc& chanDesc, const UTlIniFile& ini, HW_Control* control)
    : TRcChannelCntrlA(parts, "To Be Done", 0, 0, 0, 0, 0, chanDesc), m_control(control), m_attrList(attrList)
{
    const int32_t channel = chanDesc.GetIntChanNbr();
    const int32_t position = chanDesc.GetPhysicalPosition();
    m_dac = std::make_unique<GEnDAC_AD973x>(control, DacBlockBase, channel, position);
    m_tor = std::make_unique<TRcTOR866>(attrList, ini, desc, control, nullptr, channel, position, true);
    char name[64];
    std::snprintf(name, sizeof name, "GEn Ch%1ld Interrupt Status Register", static_cast<long>(channel));
    m_interruptStatus = std::make_unique<HW_Reg32BitRO>(
        control, name, chanDesc.GetMezzanineAddress() + GenInterruptStatusOffset);
    m_genCntrl = std::make_unique<GEnTOR866Cntrl>(desc, control, m_tor.get(), channel, true);
    try {
        for (int32_t bit = 0; bit < NbrDmyBits; ++bit) {
            m_dmyMin.push_back(DmyAttribute("Min", "min", channel, bit));
            m_dmyMax.push_back(DmyAttribute("Max", "max", channel, bit));
            m_attrList.AddAttribute(m_dmyMin.back().get());
            m_attrList.AddAttribute(m_dmyMax.back().get());
        }
    } catch (...) {
        // A constructor that throws (an allocation that fails) runs no
        // destructor of its own: the list would keep the attributes
        // registered so far, which go with their vectors.
        RemoveDmyAttributes();
        throw;
    }
}

GEnChannelCntrl::~GEnChannelCntrl()
{
    RemoveDmyAttributes();
    m_dmyMax.clear();
    m_dmyMin.clear();
    m_genCntrl.reset();
    m_interruptStatus.reset();
    m_tor.reset();
    m_dac.reset();
}

void GEnChannelCntrl::RemoveDmyAttributes()
{
    for (size_t bit = m_dmyMax.size(); bit-- > 0;) {
        m_attrList.RemoveAttribute(m_dmyMax[bit].get());
    }
    for (size_t bit = m_dmyMin.size(); bit-- > 0;) {
        m_attrList.RemoveAttribute(m_dmyMin[bit].get());
    }
}

DDrStatus GEnChannelCntrl::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus GEnChannelCntrl::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus GEnChannelCntrl::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus GEnChannelCntrl::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus GEnChannelCntrl::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void GEnChannelCntrl::AddToLoadLists(HW_Control* control)
{
    m_dac->AddToLoadLists(control);
    m_tor->AddToGenLoadLists(control);
}

DDrSettlingTime GEnChannelCntrl::ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&,
                                                      const TRcTriggerSetup&, const TRcBoardConfA&,
                                                      const TRcCalibratorA*)
{
    return DDrSettlingTime();
}

int32_t GEnChannelCntrl::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const auto memory = static_cast<uint32_t>(m_genCntrl->ConfigureForGenStart(list, setup).GetCode());
    const auto dac = static_cast<uint32_t>(m_dac->ConfigureForGenStart(list, setup));
    return static_cast<int32_t>(std::max(memory, dac));
}

DDrSettlingTime GEnChannelCntrl::ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup)
{
    return m_genCntrl->ConfigureForGenReload(list, setup);
}

int32_t GEnChannelCntrl::ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup)
{
    m_dac->ConfigureForGenCheck(list, setup);
    return 0;
}

int32_t GEnChannelCntrl::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const auto memory = static_cast<uint32_t>(m_genCntrl->ConfigureForGenStop(list, setup).GetCode());
    const auto dac = static_cast<uint32_t>(m_dac->ConfigureForGenStop(list, setup));
    return static_cast<int32_t>(std::max(memory, dac));
}

int32_t GEnChannelCntrl::GetCPLDInfo(int32_t item)
{
    if (item != 0 && item != 1) {
        return -1;
    }
    uint32_t value = 0;
    if (GetCPLDReg(m_control, m_interruptStatus.get(), &value).GetSeverity() > 1) {
        return -1;
    }
    return static_cast<int32_t>(item == 0 ? (value >> 16) & 0xFFu : (value >> 24) & 0x1Fu);
}

DDrStatus GEnChannelCntrl::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* GEnChannelCntrl::SetRawTrigLevel(int32_t, int32_t)
{
    return nullptr;
}

DDrStatus GEnChannelCntrl::SwitchToSafe1MOhm()
{
    return DDrStatus();
}

DDrStatus GEnChannelCntrl::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit,
                                        int32_t, int32_t, int32_t, int32_t, int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrSettlingTime GEnChannelCntrl::ConfigureForGenPreSetup(HW_ListExec*, const TRcInstrSetup&,
                                                         const GEnCommonCntrl&, const GEnCaliber&)
{
    return DDrSettlingTime();
}

DDrSettlingTime GEnChannelCntrl::ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                      GEnCommonCntrl& common, const GEnCaliber& caliber,
                                                      DDrStatus& status)
{
    status = DDrStatus();
    const int32_t channel = GetChanDesc().GetIntChanNbr();
    const DDrBoardId board(static_cast<uint32_t>(m_control->GetBoardId()));
    const GEnChannelSetup* channelSetup = setup.GetSetupOfGEnChannel_IntNb(board, channel);
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    if (channelSetup != nullptr && timebase != nullptr) {
        GEnCommonCntrl::Record record;
        record.enabled = channelSetup->GetOutputEnabled();
        record.opMode = channelSetup->GetOperationMode();
        record.interpolated = channelSetup->GetInterpolated();
        record.periods = 1;
        switch (timebase->GetOutputMode()) {
        case GEnTimebaseSetup::OutputStandard: {
            status.KeepWorse(GenerateStandardWaveform(*channelSetup, *timebase));
            const GEnStdFuncParams params = ComputeStandardWaveformParams(*channelSetup, *timebase);
            record.length = params.blocks;
            record.periods = params.periods;
            break;
        }
        case GEnTimebaseSetup::OutputArbitrary:
            record.length = timebase->GetArbWaveformSize() / GenSamplesPerBlock;
            break;
        case GEnTimebaseSetup::OutputFpga:
            record.length = 0;
            break;
        default:
            record.length = GenOtherModeBlocks;
            break;
        }
        common.SetRecord(channel, record);
    }
    DDrStatus memory;
    m_genCntrl->ConfigureForGenSetup(list, setup, common, caliber, memory);
    status.KeepWorse(memory);
    m_dac->ConfigureForGenSetup(list, setup, common, caliber);
    return DDrSettlingTime(SettlingMicroseconds);
}

DDrSettlingTime GEnChannelCntrl::ConfigureForInit(HW_ListExec* list)
{
    m_dac->ConfigureForInit(list);
    return DDrSettlingTime();
}

DDrStatus GEnChannelCntrl::ConfigureForGenTrigger(HW_ListExec* list)
{
    return m_genCntrl->ConfigureForGenTrigger(list);
}

DDrStatus GEnChannelCntrl::ResetMemory(DDrDevice* device, int32_t size)
{
    return m_tor->ResetMemory(device, size > 0 ? static_cast<uint64_t>(size) : 0);
}

DDrStatus GEnChannelCntrl::PrepareForGEnDataWrite(uint32_t& port)
{
    return m_tor->PrepareForGEnDataWrite(port);
}

DDrStatus GEnChannelCntrl::InternalDeviceIO(const DDrLogicDevId&, int32_t address, uint32_t count,
                                            int32_t* data, int32_t direction, int32_t type)
{
    return m_tor->InternalDeviceIO(address, count, reinterpret_cast<uint32_t*>(data), direction, type);
}

void GEnChannelCntrl::ForcedTriggerSet()
{
    m_tor->ForcedGenTriggerSet();
}

void GEnChannelCntrl::SetDmyMinMax(int32_t bit, int32_t minimum, int32_t maximum)
{
    if (IsDmyBit(bit)) {
        m_dmyMax[static_cast<size_t>(bit)]->Set(maximum, UTlAttrA::Consistency::UpdateAttribute);
        m_dmyMin[static_cast<size_t>(bit)]->Set(minimum, UTlAttrA::Consistency::UpdateAttribute);
    }
}

int32_t GEnChannelCntrl::GetDmyMin(int32_t bit) const
{
    return IsDmyBit(bit) ? m_dmyMin[static_cast<size_t>(bit)]->Get() : NoDmyValue;
}

int32_t GEnChannelCntrl::GetDmyMax(int32_t bit) const
{
    return IsDmyBit(bit) ? m_dmyMax[static_cast<size_t>(bit)]->Get() : NoDmyValue;
}

GEnStdFuncParams GEnChannelCntrl::ComputeStandardWaveformParams(const GEnChannelSetup& channel,
                                                                const GEnTimebaseSetup& timebase)
{
    double fs = timebase.GetFrequencySamples();
    if (channel.GetInterpolated()) {
        fs /= 2.0;
    }
    const double samplePeriod = 1.0 / fs;
    const double signalPeriod = 1.0 / channel.GetStdFunction().frequency;
    GEnStdFuncParams params;
    double best = 1.0;
    for (int32_t i = 1; i <= MaxBlocks; ++i) {
        const double h = static_cast<double>(i) * GenSamplesPerBlock * samplePeriod / signalPeriod;
        const double ceiling = std::ceil(h);
        if (best > ceiling - h) {
            params = {h, i, static_cast<int32_t>(ceiling)};
            best = ceiling - h;
        }
        const double floor = std::floor(h);
        if (best > h - floor) {
            params = {h, i, static_cast<int32_t>(floor)};
            best = h - floor;
        }
    }
    if (params.blocks == 0) {
        // No candidate at all (a sample clock of 0): a short buffer of zeros.
        return {0.0, GenFallbackBlocks, 0};
    }
    if (params.periods == 0) {
        // Below one period in the longest buffer: one period there.
        const double h = static_cast<double>(MaxBlocks) * GenSamplesPerBlock * samplePeriod / signalPeriod;
        return {h, MaxBlocks, 1};
    }
    if (params.blocks <= GenShortBufferBlocks) {
        params.exactPeriods *= GenShortBufferRaise;
        params.blocks *= GenShortBufferRaise;
        params.periods *= GenShortBufferRaise;
    }
    return params;
}

std::vector<int16_t> GEnChannelCntrl::SynthesizeStandardWaveform(const GEnChannelSetup& channel,
                                                                 const GEnTimebaseSetup& timebase)
{
    const GEnChannelSetup::StdFunction function = channel.GetStdFunction();
    const GEnStdFuncParams params = ComputeStandardWaveformParams(channel, timebase);
    const auto count = static_cast<size_t>(params.blocks) * GenSamplesPerBlock;
    std::vector<int16_t> samples(count, 0);
    if (params.periods == 0) {
        return samples;
    }
    const double amplitude = 2.0 * function.amplitude * GenCodeScale;
    const double offset = function.offset * GenCodeScale;
    const double startPhase = Wrap(function.startPhase / 360.0);
    const double perPeriod = static_cast<double>(count) / params.periods;
    for (size_t i = 0; i < count; ++i) {
        // The periods up to the sample, i * periods / count, in one rounding
        // of the exact quotient: divided by the rounded samples per period, a
        // sample on a half or whole period fell a last bit short of it, and
        // the square wave and the ramps took the level before their jump.
        const double turns = static_cast<double>(i) * params.periods / static_cast<double>(count);
        const double x = Wrap(turns + startPhase);
        samples[i] = Code(Shape(function.waveform, x) * amplitude + offset);
    }
    if (channel.GetOperationMode() == GenOpModeOnePeriod) {
        std::fill(samples.begin() +
                      static_cast<std::ptrdiff_t>(std::min(count, static_cast<size_t>(perPeriod))),
                  samples.end(), 0);
    }
    return samples;
}

std::vector<uint32_t> GEnChannelCntrl::PackSamples(const std::vector<int16_t>& samples)
{
    std::vector<uint32_t> words((samples.size() + 1) / 2);
    for (size_t k = 0; k < words.size(); ++k) {
        const auto low = static_cast<uint16_t>(samples[2 * k]);
        const auto high =
            2 * k + 1 < samples.size() ? static_cast<uint16_t>(samples[2 * k + 1]) : uint16_t{0};
        words[k] = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
    }
    return words;
}

DDrStatus GEnChannelCntrl::GenerateStandardWaveform(const GEnChannelSetup& channel,
                                                    const GEnTimebaseSetup& timebase)
{
    const std::vector<uint32_t> words = PackSamples(SynthesizeStandardWaveform(channel, timebase));
    uint32_t port = 0;
    // Samples sent after a preparation the module never got would land
    // where the memory's address last stood.
    const DDrStatus prepared = PrepareForGEnDataWrite(port);
    if (prepared.GetSeverity() >= 2) {
        return prepared;
    }
    // Through the register control, as an arbitrary waveform goes: a
    // simulated module takes no block write and is written register by
    // register.
    return m_control->WriteFixedAddress(port, words.data(), words.size());
}
