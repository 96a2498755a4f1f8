#include "TRcBoardConfA.h"

namespace {

struct BoardConfFlagName
{
    uint32_t flag;
    const char* name;
};
// The names of the one-bit controls; the sync combinations print as bits.
constexpr BoardConfFlagName BoardConfFlagNames[] = {
    {MvCalSync3, "Sync3"},
    {MvCalSync5, "Sync5"},
    {MvCalSyncUnused1, "SyncUnused1"},
    {MvCalGenOnDelay, "GenOnDelay"},
    {MvCalGenOnSampEff, "GenOnSampEff"},
    {MvCalCalibrateOffsetOrGain, "CalibrateOffsetOrGain"},
    {MvCalSyncOverride, "SyncOverride"},
    {MvCalDelaySelectOn, "DelaySelectOn"},
    {MvCalResyncTDCOn, "ResyncTDCOn"},
    {MvCalInvertTDCResync, "InvertTDCResync"},
    {MvCalInvertClk0OutforCalTDC, "InvertClk0OutforCalTDC"},
    {MvCalCalibrateTDC, "CalibrateTDC"},
    {MvCalUseTDCRange1, "UseTDCRange1"},
    {MvCalTrigOnFADC2, "TrigOnFADC2"},
    {MvCalUseOwnVCOSettings, "UseOwnVCOSettings"},
    {MvCalFEN863TrigCalibration, "FEN863TrigCalibration"},
    {MvCalGenOnInput, "GenOnInput"},
    {MvCalGenOnDelay_Low, "GenOnDelay_Low"},
    {MvCalGenOnDelay_SampEffFir, "GenOnDelay_SampEffFir"},
    {MvCalGenOnDelay_High, "GenOnDelay_High"},
};

const char* BoardConfFlagNameOf(uint32_t bit)
{
    for (const BoardConfFlagName& entry : BoardConfFlagNames) {
        if (entry.flag == bit) {
            return entry.name;
        }
    }
    return "UnknownFlag";
}

} // namespace

TRcBoardConfA::TRcBoardConfA(UTlAttrList& attrList) : m_attrList(attrList) {}

TRcBoardConfA::~TRcBoardConfA() = default;

void TRcBoardConfA::SetMeasuredDeltaDelay(double) {}

std::string TRcBoardConfA::CalFlagString() const
{
    if (m_calFlags == 0) {
        return "NoFlags";
    }
    std::string text;
    for (int32_t bit = 0; bit < 32; ++bit) {
        const uint32_t flag = 1u << bit;
        if ((m_calFlags & flag) == 0) {
            continue;
        }
        if (!text.empty()) {
            text += '+';
        }
        text += BoardConfFlagNameOf(flag);
    }
    return text;
}
