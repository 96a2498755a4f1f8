#include "TRcAveragerSetupHQxxx.h"

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlNearestRounding.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using HQConsistency = UTlAttrA::Consistency;
using HQStatus = UTlVar::Status;

constexpr int32_t HQScalePoints = 256;
constexpr int32_t HQMaxNameLength = 256;
constexpr int32_t HQDefaultPeakCodes = 16;
constexpr int32_t HQMaxPeakCodes = 255;
constexpr int32_t HQGateSpacing = 256;
constexpr int32_t HQVariant2GateBytes = 8;
constexpr int32_t HQLong = std::numeric_limits<int32_t>::max();

const char* const HQPeakNames[4] = {"axValidDeltaPosPeakV", "axStartDeltaPosPeakV", "axValidDeltaNegPeakV",
                                    "axStartDeltaNegPeakV"};
const char* const HQPeakCodeInternal[4] = {"m_peakHystVDPP", "m_peakHystSDPP", "m_peakHystVDNP",
                                           "m_peakHystSDNP"};
const char* const HQPeakVoltInternal[4] = {"m_peakHystVDPPV", "m_peakHystSDPPV", "m_peakHystVDNPV",
                                           "m_peakHystSDNPV"};

// The ends of a row's threshold and noise-base scales, a point per code,
// worked out as to nearest: in a caller's rounding mode each sum moved an
// end by a unit of the last place, and with it every threshold and noise
// base counted from that end. With the data inverted the codes count down
// from the top.
struct HQCodeScales
{
    double thresholdLowest;
    double thresholdHighest;
    double noiseBaseLowest;
    double noiseBaseHighest;
};

HQCodeScales CodeScales(double fullScale, double offset, bool inverted)
{
    const UTlNearestRounding rounding;
    const double range = rounding.Pass(fullScale);
    const double middle = rounding.Pass(offset);
    const double step = range / HQScalePoints;
    if (inverted) {
        return {rounding.Pass(middle - range / 2 + step), rounding.Pass(middle + range / 2),
                rounding.Pass(middle - step), rounding.Pass(middle + range - 2 * step)};
    }
    return {rounding.Pass(middle - range / 2), rounding.Pass(middle + range / 2 - step),
            rounding.Pass(middle - range + step), middle};
}

int32_t HQClip(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), HQLong));
}

UTlAttrCoherentLong InstrLong(const char* internal, const char* client)
{
    return UTlAttrCoherentLong(internal, MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                               MvAttrVisibilityPublic, 0, client);
}

UTlAttrCoherentEnum InstrEnum(const char* internal, const char* client)
{
    return UTlAttrCoherentEnum(internal, MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                               MvAttrVisibilityPublic, 0, client);
}

int32_t LongValue(const UTlAttrA& attribute, const HQStatus& status)
{
    if (const auto* integer = dynamic_cast<const UTlAttrCoherentLong*>(&attribute)) {
        return integer->Get(status);
    }
    return dynamic_cast<const UTlAttrCoherentEnum&>(attribute).GetVar().Get(status);
}

// Counted from 0 at the lowest point of the attribute's one scale.
int32_t IndexOnScale(const UTlAttrCoherentScale& attribute, int32_t points)
{
    int32_t scale = 0;
    int32_t fromTop = 0;
    int32_t fromBottom = 0;
    attribute.GetIndices(attribute.Get(), scale, fromTop, fromBottom);
    return std::clamp(fromBottom, 0, std::max(points - 1, 0));
}

void CopyAttribute(UTlAttrCoherentA& target, const UTlAttrCoherentA& source)
{
    if (auto* integer = dynamic_cast<UTlAttrLongA*>(&target)) {
        integer->CopyCoherent(dynamic_cast<const UTlAttrLongA&>(source));
    } else {
        dynamic_cast<UTlAttrDoubleA&>(target).CopyCoherent(dynamic_cast<const UTlAttrDoubleA&>(source));
    }
}

} // namespace

struct TRcAveragerSetupHQxxx::Parameter
{
    const char* keyword;
    const char* client;
    bool channel;
    bool real;
};

struct TRcAveragerSetupHQxxx::Row
{
    explicit Row(int32_t number)
        : tdcMode("m_sTDCMode", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic, number,
                  "chAxTDCHistoEnable"),
          gateType("m_gateType", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic, number,
                   "chAxGateType"),
          invertData("m_invertData", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                     number, "chAxInvertData"),
          threshold("m_sThres", MvAttrAccessReadWrite, MvAttrCategoryChannel, number, "chAxThreshold"),
          noiseBase("m_sNoiseBase", MvAttrAccessReadWrite, MvAttrCategoryChannel, number, "chAxNoiseBase"),
          noiseBaseEnable("m_NoiseBaseEnable", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                          MvAttrVisibilityPublic, number, "chAxNoiseBaseEnable"),
          thresholdEnable("m_ThresholdEnable", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                          MvAttrVisibilityPublic, number, "chAxThresholdEnable"),
          preSamples("m_preSamples", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                     number, "chAxPreSamples"),
          postSamples("m_postSamples", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      number, "chAxPostSamples"),
          fixedSamples("m_fixedSamples", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                       number, "chAxFixedSamples"),
          nbrMaxGates("m_nbrMaxGates", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      number, "chAxNbrMaxGates"),
          tdcMinTOT("m_TDCMinTOT", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                    number, "chAxTDCHistoMinTOT"),
          tdcHistogramIncr("m_TDCHistogramIncr", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                           MvAttrVisibilityPublic, number, "chAxTDCHistoIncr"),
          tdcProcessType("m_TDCProcessType", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                         MvAttrVisibilityPublic, number, "axTdcProcessType"),
          tdcOverlaySegment("m_TDCOverlaySegment", MvAttrAccessReadWrite, MvAttrCategoryChannel,
                            MvAttrVisibilityPublic, number, "axTdcOverlaySegments"),
          peakVolts{UTlAttrCoherentScale(HQPeakVoltInternal[0], MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                         number, HQPeakNames[0]),
                    UTlAttrCoherentScale(HQPeakVoltInternal[1], MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                         number, HQPeakNames[1]),
                    UTlAttrCoherentScale(HQPeakVoltInternal[2], MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                         number, HQPeakNames[2]),
                    UTlAttrCoherentScale(HQPeakVoltInternal[3], MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                         number, HQPeakNames[3])},
          gateCount("m_nbrGates", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                    number, "chAxNbrGates")
    {}

    // In the order they are listed.
    std::vector<UTlAttrCoherentA*> Coherent()
    {
        return {&tdcMode,           &gateType,        &invertData,  &threshold,        &noiseBase,
                &noiseBaseEnable,   &thresholdEnable, &tdcMinTOT,   &tdcHistogramIncr, &tdcProcessType,
                &tdcOverlaySegment, &preSamples,      &postSamples, &fixedSamples,     &nbrMaxGates};
    }
    std::vector<Named> Names()
    {
        std::vector<Named> names{{"chAxTDCHistoEnable", &tdcMode},
                                 {"chAxGateType", &gateType},
                                 {"chAxInvertData", &invertData},
                                 {"chAxThreshold", &threshold},
                                 {"chAxNoiseBase", &noiseBase},
                                 {"chAxNoiseBaseEnable", &noiseBaseEnable},
                                 {"chAxThresholdEnable", &thresholdEnable},
                                 {"chAxTDCHistoMinTOT", &tdcMinTOT},
                                 {"chAxTDCHistoIncr", &tdcHistogramIncr},
                                 {"axTdcProcessType", &tdcProcessType},
                                 {"axTdcOverlaySegments", &tdcOverlaySegment},
                                 {"chAxPreSamples", &preSamples},
                                 {"chAxPostSamples", &postSamples},
                                 {"chAxFixedSamples", &fixedSamples},
                                 {"chAxNbrMaxGates", &nbrMaxGates}};
        for (size_t index = 0; index < peakVolts.size(); ++index) {
            names.push_back({HQPeakNames[index], &peakVolts[index]});
        }
        return names;
    }

    TRcChannelSetup* channel = nullptr;
    UTlAttrCoherentEnum tdcMode;
    UTlAttrCoherentEnum gateType;
    UTlAttrCoherentEnum invertData;
    UTlAttrCoherentScale threshold;
    UTlAttrCoherentScale noiseBase;
    UTlAttrCoherentEnum noiseBaseEnable;
    UTlAttrCoherentEnum thresholdEnable;
    UTlAttrCoherentLong preSamples;
    UTlAttrCoherentLong postSamples;
    UTlAttrCoherentLong fixedSamples;
    UTlAttrCoherentLong nbrMaxGates;
    UTlAttrCoherentLong tdcMinTOT;
    UTlAttrCoherentLong tdcHistogramIncr;
    UTlAttrCoherentLong tdcProcessType;
    UTlAttrCoherentLong tdcOverlaySegment;
    std::array<UTlAttrCoherentScale, 4> peakVolts;
    UTlAttrCoherentLong gateCount;
    UTlScale thresholdScale;
    UTlScale noiseBaseScale;
    UTlScale peakScale;
    std::vector<Gate> gates;
    std::vector<Gate> savedGates;
    int32_t savedGateCount = 1;
};

const TRcAveragerSetupHQxxx::Parameter* TRcAveragerSetupHQxxx::ExtractAttribute(const char* name)
{
    // Tested in order: a name selects the first keyword it begins with, so
    // the longer forms come first.
    static const Parameter parameters[] = {
        {"DITHERRANGE", "axDitherRange", false, false},
        {"TRIGRESYNC", "axTrigResync", false, false},
        {"INVERTDATA", "chAxInvertData", true, false},
        {"NBRSEGMENTS", "axSegments", false, false},
        {"NBRROUNDROBINS", "axNbrRoundRobins", false, false},
        {"NBRWAVEFORMS", "axNbrWaveforms", false, false},
        {"STARTDELAY", "axStartDelay", false, false},
        {"NBRSAMPLES", "axSamples", false, false},
        {"STOPDELAY", "axStopDelay", false, false},
        {"TRIGALWAYS", "axTrigAlways", false, false},
        {"GATETYPE", "chAxGateType", true, false},
        {"TRIGGERTIMEOUT", "axTrigTimeout", false, false},
        {"VALIDDELTAPOSPEAKV", "axValidDeltaPosPeakV", true, true},
        {"STARTDELTAPOSPEAKV", "axStartDeltaPosPeakV", true, true},
        {"VALIDDELTANEGPEAKV", "axValidDeltaNegPeakV", true, true},
        {"STARTDELTANEGPEAKV", "axStartDeltaNegPeakV", true, true},
        {"VALIDDELTAPOSPEAK", "axValidDeltaPosPeakV", false, false},
        {"STARTDELTAPOSPEAK", "axStartDeltaPosPeakV", false, false},
        {"VALIDDELTANEGPEAK", "axValidDeltaNegPeakV", false, false},
        {"STARTDELTANEGPEAK", "axStartDeltaNegPeakV", false, false},
        {"THRESHOLDENABLE", "chAxThresholdEnable", true, false},
        {"THRESHOLD", "chAxThreshold", true, true},
        {"NOISEBASEENABLE", "chAxNoiseBaseEnable", true, false},
        {"NOISEBASE", "chAxNoiseBase", true, true},
        {"P1CONTROL", "axP1Signal", false, false},
        {"P2CONTROL", "axP2Signal", false, false},
        {"PRESAMPLES", "chAxPreSamples", true, false},
        {"POSTSAMPLES", "chAxPostSamples", true, false},
        {"FIXEDSAMPLES", "chAxFixedSamples", true, false},
        {"NBRMAXGATES", "chAxNbrMaxGates", true, false},
        {"HISTOTDCENABLE", "chAxTDCHistoEnable", true, false},
        {"CONTINUOUSACCU", "chAxContinuousAccuEnable", false, false},
        {"STARTVETOENABLE", "axStartVetoEnable", false, false},
        {"TDCMINTOT", "chAxTDCHistoMinTOT", true, false},
        {"TDCHISTOGRAMINCREMENT", "chAxTDCHistoIncr", true, false},
        {"TDCHISTOGRAMMODE", "axTdcHistogramMode", false, false},
        {"TDCHISTOGRAMDEPTH", "axTdcHistogramDepth", false, false},
        {"TDCHISTOGRAMHORZRES", "axTdcHistogramHorizontalResolution", false, false},
        {"TDCHISTOGRAMVERTRES", "axTdcHistogramVerticalResolution", false, false},
        {"TDCPROCESSTYPE", "axTdcProcessType", true, false},
        {"TDCOVERLAYSEGMENTS", "axTdcOverlaySegments", true, false},
        {"TIMESTAMPCLOCK", "axTimeStampClock", false, false},
        {"MARKERLATCHMODE", "axMarkerLatchMode", false, false},
    };
    if (name == nullptr) {
        return nullptr;
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(name, strnlen(name, HQMaxNameLength));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::toupper(letter)); });
    for (const Parameter& parameter : parameters) {
        if (upper.rfind(parameter.keyword, 0) == 0) {
            return &parameter;
        }
    }
    return nullptr;
}

TRcAveragerSetupHQxxx::TRcAveragerSetupHQxxx(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                                             const std::vector<TRcChannelSetup*>& channels,
                                             const TRcAcqSetup& acqSetup, const TRcLUVSetup& luvSetup,
                                             const Visibility& visibility)
    : m_attrList(attrList), m_acqSetup(acqSetup), m_luvSetup(luvSetup),
      m_published(visibility.GetLevel() == Visibility::Publish), m_variant(boardDesc.GetAvgrVariant()),
      m_memSamples(
          HQClip(boardDesc.GetAnalyzerMemorySamplesPerChannel(acqSetup.GetAcqMode(HQStatus::Coherent)))),
      m_effectiveMemSamples(m_memSamples), m_demuxFactor(std::max(boardDesc.GetDigMuxFactor(), 1)),
      m_granularity(
          std::max(HQClip(int64_t{boardDesc.GetDigMuxFactor()} * boardDesc.GetNbrOfADCsPerChannel()), 1)),
      m_ditherRange(InstrLong("m_ditherRange", "axDitherRange")),
      m_trigResync(InstrEnum("m_trigResync", "axTrigResync")),
      m_nbrSegments(InstrLong("m_nbrSegments", "axSegments")),
      m_trigAlways(InstrEnum("m_trigAlways", "axTrigAlways")),
      m_nbrRoundRobins(InstrLong("m_nbrRoundRobins", "axNbrRoundRobins")),
      m_tstampClock(InstrEnum("m_tstampClock", "axTimeStampClock")),
      m_markerLatchMode(InstrEnum("m_markerLatchMode", "axMarkerLatchMode")),
      m_nbrWforms(InstrLong("m_nbrWforms", "axNbrWaveforms")),
      m_strtDelay(InstrLong("m_strtDelay", "axStartDelay")),
      m_wfmLength(InstrLong("m_wfmLength", "axSamples")),
      m_stopDelay(InstrLong("m_stopDelay", "axStopDelay")),
      m_trigTimeout(InstrLong("m_trigTimeout", "axTrigTimeout")),
      m_P1Control(InstrEnum("m_P1Control", "axP1Signal")),
      m_P2Control(InstrEnum("m_P2Control", "axP2Signal")),
      m_contAccu(InstrEnum("m_contAccu", "chAxContinuousAccuEnable")),
      m_startVeto(InstrEnum("m_startVeto", "axStartVetoEnable")),
      m_attrHistoMode(InstrEnum("m_attrHistoMode", "axTdcHistogramMode")),
      m_attrHistoDepth(InstrEnum("m_attrHistoDepth", "axTdcHistogramDepth")),
      m_attrHistoHorzRes(InstrEnum("m_attrHistoHorzRes", "axTdcHistogramHorizontalResolution")),
      m_attrHistoVertRes(InstrEnum("m_attrHistoVertRes", "axTdcHistogramVerticalResolution")),
      m_peakCodes{
          InstrLong(HQPeakCodeInternal[0], HQPeakNames[0]), InstrLong(HQPeakCodeInternal[1], HQPeakNames[1]),
          InstrLong(HQPeakCodeInternal[2], HQPeakNames[2]), InstrLong(HQPeakCodeInternal[3], HQPeakNames[3])}
{
    m_ditherRange.Init(0, 0, 15, 1);
    m_trigResync.Init(3, "NoResync", "Resync", "FreeRun");
    m_trigAlways.Init(2, "Off", "On");
    m_tstampClock.Init(2, "PCI33MHz", "IntRef10MHz");
    m_markerLatchMode.Init(2, "LastTrigger", "FirstTrigger");
    switch (m_variant) {
    case 0:
        m_nbrRoundRobins.Init(1, 1, 1, 1);
        m_robinsMinimum = 1;
        m_robinsMaximum = 1;
        m_nbrSegments.Init(1, 1, 8191, 1);
        m_nbrWforms.Init(1000, 1, 65536, 1);
        break;
    case 1:
        m_nbrRoundRobins.Init(0, 0, 0, 1);
        m_nbrSegments.Init(1, 1, 16384, 1);
        m_nbrWforms.Init(1, 1, 1, 1);
        m_gateMaximum = 64;
        break;
    case 2:
        m_nbrRoundRobins.Init(1, 1, 65536, 1);
        m_robinsMinimum = 1;
        m_robinsMaximum = 65536;
        m_nbrSegments.Init(1, 1, 8191, 1);
        m_nbrWforms.Init(1000, 1, 65536, 1);
        m_gateMaximum = 8192;
        m_newGatePara = true;
        break;
    default:
        break;
    }
    m_strtDelay.Init(0, 0, HQClip(int64_t{m_granularity} * 1048575), m_granularity);
    m_wfmLength.Init(20000, m_granularity, std::max(m_memSamples - m_granularity, m_granularity),
                     m_granularity);
    m_stopDelay.Init(0, 0, HQClip(int64_t{m_granularity} * 65535), m_granularity);
    m_trigTimeout.Init(0, 0, HQLong, 1);
    for (UTlAttrCoherentEnum* pulse : {&m_P1Control, &m_P2Control}) {
        pulse->Init(7, "Disabled", "In-AddSubCh1", "In-AddSubCh2", "In-AddSubCh1Ch2", "In-AvgrTrigEnable",
                    "In-AvgrStartVetoEnable", "Out-Average");
    }
    m_contAccu.Init(2, "Off", "On");
    m_startVeto.Init(2, "Trigger Enable", "Start Veto");
    m_attrHistoMode.Init(5, "PeakReadout", "IndividualSegments", "OverlaySegments", "IP-IndividualSegments",
                         "IP-OverlaySegments");
    m_attrHistoDepth.Init(2, "16 bits", "32 bits");
    m_attrHistoDepth.Set(1, HQConsistency::UpdateAttribute);
    for (UTlAttrCoherentEnum* resolution : {&m_attrHistoHorzRes, &m_attrHistoVertRes}) {
        resolution->Init(5, "1/1", "1/2", "1/4", "1/8", "1/16");
    }
    // A board without digitizer channels has no row.
    const int32_t rows = std::clamp(boardDesc.GetNbrOfDigChannels(), 0, MaxRows);
    for (int32_t index = 0; index < rows && index < static_cast<int32_t>(channels.size()); ++index) {
        if (channels[static_cast<size_t>(index)] == nullptr) {
            break;
        }
        m_rows.push_back(nullptr);
    }
    for (int32_t index = 0; index < GetNbrRows(); ++index) {
        BuildRow(index, *channels[static_cast<size_t>(index)]);
    }
    for (UTlAttrCoherentLong& code : m_peakCodes) {
        code.Init(HQDefaultPeakCodes, 1, HQMaxPeakCodes, 1);
    }
    if (m_published) {
        m_publishedAttributes = Published();
        m_attrList.AddAttributes(m_publishedAttributes);
    }
}

TRcAveragerSetupHQxxx::~TRcAveragerSetupHQxxx()
{
    m_attrList.RemoveAttributes(m_publishedAttributes);
}

void TRcAveragerSetupHQxxx::BuildRow(int32_t index, TRcChannelSetup& channel)
{
    auto row = std::make_unique<Row>(GetNbrRows() - index);
    row->channel = &channel;
    const double fullScale = DDrChanSetupA::ConvertFullScaleToVolts(channel.GetFullScale(HQStatus::Coherent));
    const double offset = channel.GetOffset();
    const double step = fullScale / HQScalePoints;
    for (UTlAttrCoherentEnum* choice :
         {&row->tdcMode, &row->invertData, &row->noiseBaseEnable, &row->thresholdEnable}) {
        choice->Init(2, "Off", "On");
    }
    row->gateType.Init(3, "None", "User", "Threshold");
    if (m_variant == 2) {
        row->gateType.Set(1, HQConsistency::UpdateAttribute);
    }
    const HQCodeScales scales = CodeScales(fullScale, offset, false);
    row->thresholdScale.Init(scales.thresholdLowest, scales.thresholdHighest, HQScalePoints);
    row->threshold.Init(row->thresholdScale.GetFirst(), 1, &row->thresholdScale);
    row->noiseBaseScale.Init(-fullScale, 0.0, HQScalePoints);
    row->noiseBase.Init(-fullScale / 2, 1, &row->noiseBaseScale);
    row->preSamples.Init(0, 0, 16, 4);
    row->postSamples.Init(0, 0, 16, 4);
    row->fixedSamples.Init(0, 0, 1048576, 4);
    row->nbrMaxGates.Init(0, 0, 8192, 1);
    row->tdcMinTOT.Init(1, 1, 4, 1);
    row->tdcHistogramIncr.Init(2, 1, 2, 1);
    row->tdcProcessType.Init(0, 0, 4, 1);
    row->tdcOverlaySegment.Init(0, 0, 1, 1);
    row->gateCount.Init(1, 1, m_gateMaximum, 1);
    row->gates.resize(static_cast<size_t>(m_gateMaximum));
    for (int32_t gate = 0; gate < m_gateMaximum; ++gate) {
        row->gates[static_cast<size_t>(gate)] = Gate{gate * HQGateSpacing, HQGateSpacing};
    }
    row->savedGates = row->gates;
    row->peakScale.Init(step, fullScale, HQScalePoints);
    for (UTlAttrCoherentScale& level : row->peakVolts) {
        level.Init(HQDefaultPeakCodes * step, 1, &row->peakScale);
    }
    m_rows[static_cast<size_t>(index)] = std::move(row);
}

std::vector<UTlAttrCoherentA*> TRcAveragerSetupHQxxx::InstrumentAttributes() const
{
    auto* self = const_cast<TRcAveragerSetupHQxxx*>(this);
    return {&self->m_ditherRange,      &self->m_trigResync,     &self->m_nbrSegments,
            &self->m_trigAlways,       &self->m_nbrRoundRobins, &self->m_P1Control,
            &self->m_P2Control,        &self->m_contAccu,       &self->m_startVeto,
            &self->m_attrHistoMode,    &self->m_attrHistoDepth, &self->m_attrHistoHorzRes,
            &self->m_attrHistoVertRes, &self->m_tstampClock,    &self->m_markerLatchMode,
            &self->m_nbrWforms,        &self->m_strtDelay,      &self->m_wfmLength,
            &self->m_stopDelay,        &self->m_trigTimeout,    &self->m_peakCodes[0],
            &self->m_peakCodes[1],     &self->m_peakCodes[2],   &self->m_peakCodes[3]};
}

std::vector<UTlAttrA*> TRcAveragerSetupHQxxx::Published() const
{
    auto* self = const_cast<TRcAveragerSetupHQxxx*>(this);
    std::vector<UTlAttrA*> list{
        &self->m_ditherRange,      &self->m_trigResync,      &self->m_nbrSegments,   &self->m_trigAlways,
        &self->m_nbrRoundRobins,   &self->m_nbrWforms,       &self->m_strtDelay,     &self->m_wfmLength,
        &self->m_stopDelay,        &self->m_trigTimeout,     &self->m_P1Control,     &self->m_P2Control,
        &self->m_contAccu,         &self->m_startVeto,       &self->m_attrHistoMode, &self->m_attrHistoDepth,
        &self->m_attrHistoHorzRes, &self->m_attrHistoVertRes};
    if (m_variant == 2) {
        list.push_back(&self->m_tstampClock);
        list.push_back(&self->m_markerLatchMode);
    }
    for (const auto& row : m_rows) {
        for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
                 &row->tdcMode, &row->gateType, &row->invertData, &row->threshold, &row->noiseBase,
                 &row->noiseBaseEnable, &row->thresholdEnable, &row->tdcMinTOT, &row->tdcHistogramIncr,
                 &row->tdcProcessType, &row->tdcOverlaySegment, &row->preSamples, &row->postSamples,
                 &row->fixedSamples, &row->nbrMaxGates}) {
            list.push_back(attribute);
        }
        if (m_variant == 2) {
            for (UTlAttrCoherentScale& level : row->peakVolts) {
                list.push_back(&level);
            }
        }
    }
    if (m_variant != 2) {
        for (UTlAttrCoherentLong& code : self->m_peakCodes) {
            list.push_back(&code);
        }
    }
    return list;
}

int32_t TRcAveragerSetupHQxxx::GetADCsPerChan() const
{
    int32_t converters = 0;
    int32_t used = 0;
    m_luvSetup.GetChannelCombination(&converters, &used);
    return converters > 0 ? converters : 1;
}

int32_t TRcAveragerSetupHQxxx::IntChanNbr(int32_t channel) const
{
    const int32_t rows = GetNbrRows();
    return channel <= 0 || channel > rows ? rows - 1 : rows - channel;
}

DDrStatus TRcAveragerSetupHQxxx::Update()
{
    for (UTlAttrCoherentA* attribute : std::initializer_list<UTlAttrCoherentA*>{
             &m_ditherRange, &m_trigResync, &m_nbrSegments, &m_trigAlways, &m_nbrRoundRobins,
             &m_attrHistoMode, &m_attrHistoDepth, &m_attrHistoHorzRes, &m_attrHistoVertRes, &m_tstampClock,
             &m_markerLatchMode}) {
        attribute->Update();
    }
    int32_t increment = 0;
    for (const auto& row : m_rows) {
        row->tdcHistogramIncr.Update();
        increment = std::max(increment, row->tdcHistogramIncr.Get());
    }
    UpdateLimits(increment);
    for (int32_t index = 0; index < GetNbrRows(); ++index) {
        UpdateRow(index);
    }
    for (UTlAttrCoherentLong& code : m_peakCodes) {
        code.Update();
    }
    return DDrStatus();
}

void TRcAveragerSetupHQxxx::UpdateLimits(int32_t increment)
{
    if (m_variant == 2) {
        m_granularity = std::max(HQClip(int64_t{m_demuxFactor} * GetADCsPerChan()), 1);
    }
    const auto mode = m_acqSetup.GetAcqMode(HQStatus::Coherent);
    const bool peakTdc = mode == TRcDescBoardA::AcqPeakTDC;
    const bool ssr = mode == TRcDescBoardA::AcqSSR;
    int32_t converters = 0;
    int32_t used = 0;
    m_luvSetup.GetChannelCombination(&converters, &used);
    int64_t effective = m_memSamples;
    if ((peakTdc || ssr) && converters == 2) {
        effective *= 2;
    }
    m_effectiveMemSamples = HQClip(effective);
    const int64_t segments = std::max(m_nbrSegments.Get(), 1);
    const int64_t granularity = m_granularity;
    int64_t maximum = ssr ? effective / segments / granularity * granularity
                          : (effective - granularity * segments) / segments / granularity * granularity;
    if (peakTdc && m_attrHistoMode.Get() != 0) {
        const bool sixteen = m_attrHistoDepth.Get() == 0;
        const int32_t robins = increment <= 1 ? (sixteen ? 65536 : HQLong) : (sixteen ? 256 : 16777216);
        m_nbrRoundRobins.SetLimits(1, robins);
        m_nbrRoundRobins.Update();
        m_nbrWforms.SetLimits(1, 1);
        // The record counts in whole steps of the granularity here too: a
        // limit between two steps became the record of a longer request,
        // which the next load, taking it as asked, cut down to the step.
        maximum = ((m_memSamples - 8 * segments) / (sixteen ? 2 : 4) >> m_attrHistoHorzRes.Get()) /
                  granularity * granularity;
    } else {
        // The histogram's limits would stay in force in the other modes.
        m_nbrRoundRobins.SetLimits(m_robinsMinimum, m_robinsMaximum);
        m_nbrRoundRobins.Update();
        if (m_variant >= 0 && m_variant <= 2) {
            // The peak readout takes the variant's waveforms again: a
            // histogram's single waveform would otherwise stay its limit.
            m_nbrWforms.SetLimits(1, !peakTdc || m_variant != 1 ? 65536 : 1);
        }
    }
    m_nbrWforms.Update();
    // The delays count whole steps of the granularity in force, as far as
    // their fields go: limits kept at the granularity of the construction
    // lay off the step once the converters per channel changed it.
    const auto wholeSteps = [granularity](int64_t steps) {
        return HQClip(granularity * steps) / static_cast<int32_t>(granularity) *
               static_cast<int32_t>(granularity);
    };
    m_strtDelay.SetModulo(m_granularity);
    m_strtDelay.SetLimits(0, wholeSteps(1048575));
    m_strtDelay.Update();
    m_wfmLength.SetModulo(m_granularity);
    m_wfmLength.SetLimits(m_granularity, std::max(HQClip(maximum), m_granularity));
    m_wfmLength.Update();
    m_stopDelay.SetModulo(m_granularity);
    m_stopDelay.SetLimits(0, wholeSteps(65535));
    m_stopDelay.Update();
    for (UTlAttrCoherentA* attribute : std::initializer_list<UTlAttrCoherentA*>{
             &m_trigTimeout, &m_P1Control, &m_P2Control, &m_contAccu, &m_startVeto}) {
        attribute->Update();
    }
}

void TRcAveragerSetupHQxxx::UpdateRow(int32_t index)
{
    Row& row = *m_rows[static_cast<size_t>(index)];
    row.tdcMode.Update();
    row.channel->Update();
    row.gateType.Update();
    row.invertData.Update();
    const double fullScale =
        DDrChanSetupA::ConvertFullScaleToVolts(row.channel->GetFullScale(HQStatus::Coherent));
    const double offset = row.channel->GetOffset();
    row.noiseBase.Update();
    const int32_t points = HQScalePoints;
    const double step = fullScale / points;
    const bool inverted = row.invertData.Get() != 0;
    const HQCodeScales scales = CodeScales(fullScale, offset, inverted);
    row.thresholdScale.Init(scales.thresholdLowest, scales.thresholdHighest, points);
    row.threshold.SetScales(1, &row.thresholdScale);
    row.threshold.Update();
    const double threshold = row.threshold.Get();
    double bottom = scales.noiseBaseLowest;
    double top = scales.noiseBaseHighest;
    int32_t count = points;
    // Without a full scale nothing can be clipped: the divisions below
    // would not be numbers.
    if (fullScale > 0) {
        if (!inverted && threshold < offset) {
            // The threshold lies a whole number of codes below the offset;
            // its quotient may fall one last bit short of that number.
            top = threshold;
            count = points - static_cast<int32_t>(
                                 std::fabs(UTlFunc::WholeSteps((threshold - offset) * points / fullScale)));
        } else if (inverted && IndexOnScale(row.threshold, points) > points / 2 - 2) {
            // The threshold counts by its code: the one a step below the
            // offset is points / 2 - 2 on this scale, and the threshold on
            // it may come out a last bit above the offset less a step,
            // where the clipped scale had two points fewer, between codes.
            bottom = threshold;
            count = points - 1 -
                    static_cast<int32_t>(
                        std::fabs(std::trunc((threshold - offset) * points / (fullScale - step))));
        }
    }
    row.noiseBaseScale.Init(bottom, top, std::max(count, 1));
    row.noiseBase.SetScales(1, &row.noiseBaseScale);
    row.noiseBase.Update();
    for (UTlAttrCoherentA* attribute : std::initializer_list<UTlAttrCoherentA*>{
             &row.noiseBaseEnable, &row.thresholdEnable, &row.preSamples, &row.postSamples, &row.fixedSamples,
             &row.nbrMaxGates, &row.tdcMinTOT, &row.tdcHistogramIncr}) {
        attribute->Update();
    }
    const auto mode = m_acqSetup.GetAcqMode(HQStatus::Coherent);
    if (mode == TRcDescBoardA::AcqSSR) {
        row.tdcProcessType.SetLimits(0, 0);
    } else if (mode == TRcDescBoardA::AcqPeakTDC) {
        row.tdcProcessType.SetLimits(1, 4);
    }
    row.tdcProcessType.Update();
    row.tdcOverlaySegment.Update();
    row.gateCount.Update();
    UpdateGate(index);
    row.peakScale.Init(step, fullScale, points);
    for (UTlAttrCoherentScale& level : row.peakVolts) {
        level.SetScales(1, &row.peakScale);
        level.Update();
    }
}

void TRcAveragerSetupHQxxx::UpdateGate(int32_t row)
{
    if (row < 0 || row >= GetNbrRows()) {
        return;
    }
    Row& current = *m_rows[static_cast<size_t>(row)];
    const int32_t quantum = m_granularity / 4;
    const int64_t length = m_wfmLength.Get();
    for (int32_t index = 0; index < current.gateCount.Get(); ++index) {
        Gate& gate = current.gates[static_cast<size_t>(index)];
        Gate adapted = gate;
        if (adapted.start < 0 || adapted.length < 0) {
            adapted.start = std::max(adapted.start, 0);
            adapted.length = std::max(adapted.length, 0);
        } else if (quantum != 0) {
            adapted.start -= adapted.start % quantum;
            adapted.length -= adapted.length % quantum;
        }
        if (int64_t{adapted.start} + adapted.length > length) {
            if (adapted.length > length) {
                adapted.length = static_cast<int32_t>(length);
                adapted.start = 0;
            } else {
                adapted.start = static_cast<int32_t>(length - adapted.length);
            }
        }
        if (adapted.start != gate.start || adapted.length != gate.length) {
            gate = adapted;
            m_newGatePara = true;
        }
    }
}

void TRcAveragerSetupHQxxx::SaveSetupOnSwitch()
{
    for (const auto& row : m_rows) {
        row->savedGateCount = row->gateCount.Get();
        std::copy_n(row->gates.begin(), row->savedGateCount, row->savedGates.begin());
    }
}

void TRcAveragerSetupHQxxx::SaveSetup()
{
    for (UTlAttrCoherentA* attribute : InstrumentAttributes()) {
        attribute->SaveParam();
    }
    for (const auto& row : m_rows) {
        for (UTlAttrCoherentA* attribute : row->Coherent()) {
            attribute->SaveParam();
        }
        for (UTlAttrCoherentScale& level : row->peakVolts) {
            level.SaveParam();
        }
        row->gateCount.SaveParam();
    }
    SaveSetupOnSwitch();
}

void TRcAveragerSetupHQxxx::BackAnnotate()
{
    for (UTlAttrCoherentA* attribute : InstrumentAttributes()) {
        attribute->BackAnnotate();
    }
    for (const auto& row : m_rows) {
        for (UTlAttrCoherentA* attribute : row->Coherent()) {
            // The levels keep what was asked for until the scales move.
            if (attribute != &row->threshold && attribute != &row->noiseBase) {
                attribute->BackAnnotate();
            }
        }
        for (UTlAttrCoherentScale& level : row->peakVolts) {
            level.BackAnnotate();
        }
    }
}

int32_t TRcAveragerSetupHQxxx::GetMemSamples(const UTlVar::Status& status) const
{
    return m_wfmLength.Get(status);
}

int32_t TRcAveragerSetupHQxxx::GetMemSegments(const UTlVar::Status& status) const
{
    return m_nbrSegments.Get(status);
}

int32_t TRcAveragerSetupHQxxx::GetNbrWaveforms(const UTlVar::Status& status) const
{
    return m_nbrWforms.Get(status);
}

int32_t TRcAveragerSetupHQxxx::GetStartDelay(const UTlVar::Status& status) const
{
    return m_strtDelay.Get(status);
}

int32_t TRcAveragerSetupHQxxx::GetStopDelay(const UTlVar::Status& status) const
{
    return m_stopDelay.Get(status);
}

DDrStatus TRcAveragerSetupHQxxx::SetMemSamples(int32_t samples)
{
    return m_wfmLength.Set(samples, HQConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupHQxxx::SetMemSegments(int32_t segments)
{
    return m_nbrSegments.Set(segments, HQConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupHQxxx::SetNbrWaveforms(int32_t waveforms)
{
    return m_nbrWforms.Set(waveforms, HQConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupHQxxx::SetStartDelay(int32_t delay)
{
    return m_strtDelay.Set(delay, HQConsistency::UpdateAttribute);
}

DDrStatus TRcAveragerSetupHQxxx::SetStopDelay(int32_t delay)
{
    return m_stopDelay.Set(delay, HQConsistency::UpdateAttribute);
}

TRcAveragerSetupA& TRcAveragerSetupHQxxx::Copy(const TRcAveragerSetupA& other)
{
    const auto* source = dynamic_cast<const TRcAveragerSetupHQxxx*>(&other);
    if (source == nullptr || source == this) {
        return *this;
    }
    const std::vector<UTlAttrCoherentA*> mine = InstrumentAttributes();
    const std::vector<UTlAttrCoherentA*> theirs = source->InstrumentAttributes();
    for (size_t index = 0; index < mine.size(); ++index) {
        CopyAttribute(*mine[index], *theirs[index]);
    }
    const size_t rows = std::min(m_rows.size(), source->m_rows.size());
    for (size_t index = 0; index < rows; ++index) {
        Row& row = *m_rows[index];
        Row& from = *source->m_rows[index];
        row.gateCount.CopyCoherent(from.gateCount);
        const std::vector<UTlAttrCoherentA*> ours = row.Coherent();
        const std::vector<UTlAttrCoherentA*> copied = from.Coherent();
        for (size_t attribute = 0; attribute < ours.size(); ++attribute) {
            CopyAttribute(*ours[attribute], *copied[attribute]);
        }
        // The levels stay on this row's own scales, set as the source's.
        row.thresholdScale = from.thresholdScale;
        row.noiseBaseScale = from.noiseBaseScale;
        row.peakScale = from.peakScale;
        row.threshold.SetScales(1, &row.thresholdScale);
        row.noiseBase.SetScales(1, &row.noiseBaseScale);
        for (size_t level = 0; level < row.peakVolts.size(); ++level) {
            row.peakVolts[level].CopyCoherent(from.peakVolts[level]);
            row.peakVolts[level].SetScales(1, &row.peakScale);
        }
    }
    m_memSamples = source->m_memSamples;
    m_effectiveMemSamples = source->m_effectiveMemSamples;
    m_demuxFactor = source->m_demuxFactor;
    m_granularity = source->m_granularity;
    m_variant = source->m_variant;
    return *this;
}

UTlAttrA* TRcAveragerSetupHQxxx::Find(const Parameter& parameter, int32_t row) const
{
    if (parameter.channel) {
        if (row < 0 || row >= GetNbrRows()) {
            return nullptr;
        }
        for (const Named& named : m_rows[static_cast<size_t>(row)]->Names()) {
            if (std::strcmp(named.client, parameter.client) == 0) {
                return named.attribute;
            }
        }
        return nullptr;
    }
    // In the order of the instrument attributes.
    static const char* const clients[] = {"axDitherRange",
                                          "axTrigResync",
                                          "axSegments",
                                          "axTrigAlways",
                                          "axNbrRoundRobins",
                                          "axP1Signal",
                                          "axP2Signal",
                                          "chAxContinuousAccuEnable",
                                          "axStartVetoEnable",
                                          "axTdcHistogramMode",
                                          "axTdcHistogramDepth",
                                          "axTdcHistogramHorizontalResolution",
                                          "axTdcHistogramVerticalResolution",
                                          "axTimeStampClock",
                                          "axMarkerLatchMode",
                                          "axNbrWaveforms",
                                          "axStartDelay",
                                          "axSamples",
                                          "axStopDelay",
                                          "axTrigTimeout",
                                          HQPeakNames[0],
                                          HQPeakNames[1],
                                          HQPeakNames[2],
                                          HQPeakNames[3]};
    const std::vector<UTlAttrCoherentA*> attributes = InstrumentAttributes();
    for (size_t index = 0; index < attributes.size(); ++index) {
        if (std::strcmp(clients[index], parameter.client) == 0) {
            return dynamic_cast<UTlAttrA*>(attributes[index]);
        }
    }
    return nullptr;
}

DDrStatus TRcAveragerSetupHQxxx::SetAttribute(int32_t channel, const char* name, const void* value,
                                              bool* changed)
{
    if (changed != nullptr) {
        *changed = false;
    }
    const Parameter* parameter = ExtractAttribute(name);
    UTlAttrA* attribute = parameter != nullptr && channel >= 0 && channel <= GetNbrRows()
                              ? Find(*parameter, IntChanNbr(channel))
                              : nullptr;
    if (attribute == nullptr || value == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrStatus status;
    bool moved = false;
    if (parameter->real) {
        double real = 0;
        std::memcpy(&real, value, sizeof real);
        auto& setting = dynamic_cast<UTlAttrDoubleA&>(*attribute);
        const double before = setting.Get();
        status = setting.Set(real, HQConsistency::UpdateAttribute);
        const double after = setting.Get();
        moved = after != before && !(std::isnan(after) && std::isnan(before));
    } else {
        int32_t integer = 0;
        std::memcpy(&integer, value, sizeof integer);
        auto& setting = dynamic_cast<UTlAttrLongA&>(*attribute);
        const int32_t before = setting.Get();
        status = setting.Set(integer, HQConsistency::UpdateAttribute);
        moved = setting.Get() != before;
    }
    if (changed != nullptr) {
        *changed = moved;
    }
    return status;
}

DDrStatus TRcAveragerSetupHQxxx::GetAttribute(int32_t channel, const char* name, void* value,
                                              const UTlVar::Status& status) const
{
    const Parameter* parameter = ExtractAttribute(name);
    const int32_t row = IntChanNbr(std::clamp(channel, 0, GetNbrRows()));
    const UTlAttrA* attribute = parameter != nullptr ? Find(*parameter, row) : nullptr;
    if (attribute == nullptr || value == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (parameter->real) {
        const double real = dynamic_cast<const UTlAttrCoherentScale&>(*attribute).Get(status);
        std::memcpy(value, &real, sizeof real);
        return DDrStatus();
    }
    int32_t integer = LongValue(*attribute, status);
    if (std::strcmp(parameter->keyword, "NOISEBASEENABLE") == 0 &&
        m_rows[static_cast<size_t>(row)]->thresholdEnable.GetVar().Get(status) == 0) {
        integer = 0;
    }
    std::memcpy(value, &integer, sizeof integer);
    return DDrStatus();
}

DDrStatus TRcAveragerSetupHQxxx::CheckValueType(const char* name, DDrAvgValueType type)
{
    const Parameter* parameter = ExtractAttribute(name);
    if (parameter == nullptr || type == DDrAvgValueType::ByName ||
        parameter->real == (type == DDrAvgValueType::Real64)) {
        return DDrStatus();
    }
    return VI_ERROR_PARAMETER4;
}

DDrStatus TRcAveragerSetupHQxxx::GetAttributeHW(int32_t channel, const char* name, int32_t* value) const
{
    const Parameter* parameter = ExtractAttribute(name);
    const int32_t row = IntChanNbr(std::clamp(channel, 0, GetNbrRows()));
    if (parameter == nullptr || !parameter->channel || !parameter->real || row < 0 || value == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const Row& current = *m_rows[static_cast<size_t>(row)];
    const bool inverted = current.invertData.Get() != 0;
    if (std::strcmp(parameter->keyword, "THRESHOLD") == 0) {
        const int32_t points = current.thresholdScale.GetNbrPoints();
        const int32_t index = IndexOnScale(current.threshold, points);
        *value = inverted ? points - 1 - index : index;
    } else if (std::strcmp(parameter->keyword, "NOISEBASE") == 0) {
        const int32_t points = current.noiseBaseScale.GetNbrPoints();
        const int32_t index = IndexOnScale(current.noiseBase, points);
        *value = 127 - (inverted ? points - 1 - index : index);
    } else {
        const auto* level = dynamic_cast<const UTlAttrCoherentScale*>(Find(*parameter, row));
        *value = std::clamp(IndexOnScale(*level, current.peakScale.GetNbrPoints()) + 1, 0, HQMaxPeakCodes);
    }
    return DDrStatus();
}

bool TRcAveragerSetupHQxxx::IsGateArray(int32_t channel, int32_t type) const
{
    return (type == 0 || type == 1) && channel >= 0 && channel <= GetNbrRows() && IntChanNbr(channel) >= 0;
}

DDrStatus TRcAveragerSetupHQxxx::SetConfigArray(int32_t channel, int32_t type, const void* source,
                                                int32_t count)
{
    if (!IsGateArray(channel, type)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (count < 0 || count > m_gateMaximum || (count > 0 && source == nullptr)) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    Row& row = *m_rows[static_cast<size_t>(IntChanNbr(channel))];
    if (count > 0) {
        std::memcpy(row.gates.data(), source, static_cast<size_t>(count) * sizeof(Gate));
    }
    row.gateCount.Set(count, HQConsistency::SetOnly);
    m_newGatePara = true;
    return DDrStatus();
}

DDrStatus TRcAveragerSetupHQxxx::GetConfigArray(int32_t channel, int32_t type, void* destination,
                                                int32_t count) const
{
    if (!IsGateArray(channel, type)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (count < 0 || count > m_gateMaximum || (count > 0 && destination == nullptr)) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    const Row& row = *m_rows[static_cast<size_t>(IntChanNbr(channel))];
    if (count > 0) {
        std::memcpy(destination, row.gates.data(), static_cast<size_t>(count) * sizeof(Gate));
    }
    return DDrStatus();
}

DDrStatus TRcAveragerSetupHQxxx::GetNbrConfigObjects(int32_t channel, int32_t type, int32_t* count) const
{
    if (!IsGateArray(channel, type) || count == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    *count = m_rows[static_cast<size_t>(IntChanNbr(channel))]->gateCount.Get();
    return DDrStatus();
}

DDrStatus TRcAveragerSetupHQxxx::GetGatesSize(const UTlVar::Status&, const TRcChanDesc& chanDesc,
                                              int32_t* total) const
{
    const int32_t row = chanDesc.GetIntChanNbr();
    if (row < 0 || row >= GetNbrRows() || total == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const Row& current = *m_rows[static_cast<size_t>(row)];
    int64_t sum = 0;
    for (int32_t index = 0; index < current.savedGateCount; ++index) {
        sum += current.savedGates[static_cast<size_t>(index)].length +
               (m_variant == 2 ? HQVariant2GateBytes : 0);
    }
    *total = HQClip(sum);
    return DDrStatus();
}

DDrStatus TRcAveragerSetupHQxxx::GetGateType(const UTlVar::Status& status, const TRcChanDesc& chanDesc,
                                             int32_t* type) const
{
    const int32_t row = chanDesc.GetIntChanNbr();
    if (row < 0 || row >= GetNbrRows() || type == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    *type = m_rows[static_cast<size_t>(row)]->gateType.GetVar().Get(status);
    return DDrStatus();
}
