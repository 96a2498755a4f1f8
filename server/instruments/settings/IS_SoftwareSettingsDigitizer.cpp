#include "IS_SoftwareSettingsDigitizer.h"

#include "IS_InstrumentBase.h"

namespace {

constexpr const char* StoreFormats = "[attrType='string'][prefix='none'][rangeType='discrete'][count=2][1='"
                                     "Single File'][2='1 Acquisition/File']";
constexpr const char* BufferBlocks =
    "[attrType='long'][prefix='none'][rangeType='ranges'][count=1][1=[min=1][max=1.0e9][step=1]]";
constexpr const char* SamplingIntervals =
    "[attrType='double'][prefix='none'][rangeType='ranges'][count=1][1=[min=1.0e-12][max=1.0][step=1.0e-12]]";
constexpr const char* ExternalRates =
    "[attrType='double'][prefix='none'][rangeType='ranges'][count=1][1=[min=1.0e2][max=1.0e10][step=1.0e2]]";
constexpr const char* TimeWindows =
    "[attrType='double'][prefix='none'][rangeType='ranges'][count=1][1=[min=1.0e-10][max=1.0][step=1.0e-10]]";
constexpr const char* ThresholdUnits =
    "[attrType='string'][prefix='channel'][rangeType='discrete'][count=2][1='V'][2='%FS']";
constexpr const char* Thresholds =
    "[attrType='double'][prefix='channel'][rangeType='ranges'][count=1][1=[min=-1.0][max=1.0][step=0.001]]";
constexpr const char* Attenuations =
    "[attrType='double'][prefix='channel'][rangeType='ranges'][count=1][1=[min=-200.0][max=200.0][step=0.0]]";
constexpr const char* Unbounded = "[attrType='double'][prefix='channel'][rangeType='ranges'][count=1][1=[min="
                                  "-1.0e30][max=1.0e30][step=0.0]]";
constexpr const char* ScaleFactors =
    "[attrType='double'][prefix='channel'][rangeType='ranges'][count=7]"
    "[1=[min=-1.0e15][max=-1.0e6][step=1.0e6]][2=[min=-1.0e6] [max=-1.0e2][step=1.0e2]]"
    "[3=[min=-1.0e2] [max=-1.0]  [step=1.0]][4=[min=-1.0]   [max=1.0]   [step=1.0e-3]]"
    "[5=[min=1.0]    [max=1.0e2] [step=1.0]][6=[min=1.0e2]  [max=1.0e6] [step=1.0e2]]"
    "[7=[min=1.0e6]  [max=1.0e15][step=1.0e6]]";
constexpr const char* ScaleOffsets =
    "[attrType='double'][prefix='channel'][rangeType='ranges'][count=9]"
    "[1=[min=-1.0e30][max=-1.0e15][step=1.0e15]][2=[min=-1.0e15][max=-1.0e6] [step=1.0e6]]"
    "[3=[min=-1.0e6] [max=-1.0e2] [step=1.0e2]][4=[min=-1.0e2] [max=-1.0]   [step=1.0]]"
    "[5=[min=-1.0]   [max=1.0]    [step=1.0e-3]][6=[min=1.0]    [max=1.0e2]  [step=1.0]]"
    "[7=[min=1.0e2]  [max=1.0e6]  [step=1.0e2]][8=[min=1.0e6]  [max=1.0e15] [step=1.0e6]]"
    "[9=[min=1.0e15] [max=1.0e30] [step=1.0e15]]";

} // namespace

IS_SoftwareSettingsDigitizer::IS_SoftwareSettingsDigitizer()
{
    using B = IS_InstrumentBase;
    AddSoftwareString("rnStoreFormat", &B::SetStoreFormat, &B::StoreFormat, StoreFormats, nullptr);
    AddSoftwareNumeric("nbBufferBlocks", &B::SetNbrBufferBlocks, &B::NbrBufferBlocks, BufferBlocks, nullptr);
    AddSecondaryNumeric("samplingIntv", &B::SetSamplingInterval, &B::SamplingInterval, SamplingIntervals,
                        &B::SamplingIntervalRange);
    AddSecondaryNumeric("extSamplingRate", &B::SetExtSamplingRate, &B::ExtSamplingRate, ExternalRates,
                        &B::ExtSamplingRateRange);
    AddSecondaryNumeric("timeWindow", &B::SetTimeWindow, &B::GetTimeWindow, TimeWindows, &B::TimeWindowRange);
    AddSoftwareString("trThresUnit", &B::SetThresholdUnit, &B::ThresholdUnit, ThresholdUnits,
                      &B::ThresholdUnitRange);
    AddSecondaryNumeric("trThres1", &B::SetThreshold1, &B::Threshold1, Thresholds, &B::Threshold1Range);
    AddSecondaryNumeric("trThres2", &B::SetThreshold2, &B::Threshold2, Thresholds, &B::Threshold2Range);
    AddSecondaryNumeric("trRelThres1", &B::SetRelThreshold1, &B::RelThreshold1, Thresholds,
                        &B::RelThreshold1Range);
    AddSecondaryNumeric("trRelThres2", &B::SetRelThreshold2, &B::RelThreshold2, Thresholds,
                        &B::RelThreshold2Range);
    AddSoftwareString("channelUse", &B::SetChannelUse, &B::ChannelUseText, ChannelText, nullptr);
    AddSoftwareNumeric("chAttenuation", &B::SetChAttenuation, &B::ChAttenuation, Attenuations, nullptr);
    AddTimeOffsets();
    AddSoftwareNumeric("chBaseline", &B::SetChBaseline, &B::ChBaseline, Unbounded, nullptr);
    AddSoftwareNumeric("chHysteresis", &B::SetChHysteresis, &B::ChHysteresis, Unbounded, nullptr);
    AddSoftwareNumeric("chScaleFactor", &B::SetChScaleFactor, &B::ChScaleFactor, ScaleFactors, nullptr);
    AddSoftwareNumeric("chScale2ndFactor", &B::SetChScale2ndFactor, &B::ChScale2ndFactor, ScaleFactors,
                       nullptr);
    AddSoftwareNumeric("chScaleOffset", &B::SetChScaleOffset, &B::ChScaleOffset, ScaleOffsets, nullptr);
    AddSoftwareString("chUnits", &B::SetChUnits, &B::ChUnits, ChannelText, nullptr);
}

IS_SoftwareSettingsDigitizer::~IS_SoftwareSettingsDigitizer() = default;
