#include "TRcCalibratorIBias.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorOffset.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "UTlFunc.h"
#include "UTlInterpolator.h"
#include "Z_Exception.h"

#include <algorithm>

namespace {

// Severities from an error on end the reading and writing of records.
bool IBiasIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

} // namespace

const TRcCalibratorIBias::CalConstantsValue TRcCalibratorIBias::allConstants[NbrConstantSets] = {
    {110.0, 4096, 0.5, "IBias (Leakage) offset channel", false},
    {-0.0125, 4096, 5.0, "IBias (Leakage) offset channel Proto RevA", true},
    {-0.009, 4096, 2.0, "IBias (Leakage) offset channel", true},
    {-0.015, 4096, 0.5, "IBias (Leakage) offset channel", true},
};

TRcCalibratorIBias::TRcCalibratorIBias(UTlTimer* timer, const CalConstants& constants, int32_t adcCodes)
    : TRcCalibratorValueA(TypeDac), calConstants(constants), configured(true), adcCodes(adcCodes),
      timer(timer)
{}

TRcCalibratorIBias::TRcCalibratorIBias()
    : TRcCalibratorValueA(TypeDac), calConstants(NbrConstantSets - 1), configured(false), adcCodes(-1),
      timer(nullptr)
{}

TRcCalibratorIBias::~TRcCalibratorIBias() = default;

const TRcCalibratorIBias::CalConstantsValue&
TRcCalibratorIBias::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorIBias::Clear()
{
    for (const auto& table : ibiasTables)
        if (table)
            table->Clear();
}

void TRcCalibratorIBias::ClearFast(const TRcChanConf& conf)
{
    if (conf.intChan >= 0 && conf.intChan < NbrChannels && ibiasTables[conf.intChan])
        ibiasTables[conf.intChan]->Clear();
}

UTlInterpolator* TRcCalibratorIBias::GetCalValues(int32_t intChan) const
{
    if (intChan < 0 || intChan >= NbrChannels)
        return nullptr;
    std::unique_ptr<UTlInterpolator>& table = ibiasTables[intChan];
    if (!table)
        table = std::make_unique<UTlInterpolator>(DefaultCode);
    return table.get();
}

int32_t TRcCalibratorIBias::GetIBiasCorrDac(const TRcChanDesc& chanDesc, double adcRate) const
{
    const UTlInterpolator* table = GetCalValues(chanDesc.GetIntChanNbr());
    return table != nullptr ? table->GetY_AsLong(adcRate) : DefaultCode;
}

void TRcCalibratorIBias::CorrectIBias(TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc,
                                      double deviation, double adcRate)
{
    UTlInterpolator* table = GetCalValues(chanDesc.GetIntChanNbr());
    if (table == nullptr)
        return;
    const CalConstantsValue& values = GetCalConstantsValue(calConstants);
    const double voltsPerLsb = TRcCalibratorOffset::GetVoltsPerLsb(measures, chanDesc, adcCodes);
    const int32_t step = UTlFunc::RoundClip_f64Tos32_ForDacCorr(values.dacCodes * (voltsPerLsb * deviation) /
                                                                values.dacFullScale);
    const double code = static_cast<double>(table->GetY_AsLong(adcRate)) + step;
    table->Remove(adcRate);
    table->Add(adcRate, std::max(0.0, std::min(code, values.dacCodes - 1.0)));
}

DDrStatus TRcCalibratorIBias::CalSaveTo(TRcCalBinFileBufferOut& out) const
{
    DDrStatus status;
    try {
        for (int32_t channel = 0; channel < NbrChannels && !IBiasIsError(status); ++channel) {
            if (!ibiasTables[channel])
                continue;
            out.PutChar(RecordTag);
            out.PutLong(channel);
            status.KeepWorse(ibiasTables[channel]->CalSaveTo(out));
            out.PutChar(RecordTag);
        }
    } catch (const Z_Exception& exception) {
        status.KeepWorse(static_cast<int32_t>(exception.ErrorCode()));
    }
    return status;
}

DDrStatus TRcCalibratorIBias::CalLoadFrom(TRcCalBinFileBufferIn& in)
{
    DDrStatus status;
    unsigned char next = 0;
    while (!IBiasIsError(status) && in.Get_u8(&next, TRcCalBinFileBufferIn::Peek).GetCode() == VI_SUCCESS &&
           next == static_cast<unsigned char>(RecordTag)) {
        status.KeepWorse(in.Get_u8(&next, TRcCalBinFileBufferIn::Advance));
        int32_t channel = -1;
        status.KeepWorse(in.Get_s32(&channel));
        if (IBiasIsError(status))
            break;
        UTlInterpolator* table = GetCalValues(channel);
        if (table == nullptr) {
            status.KeepWorse(MORVANE_ERROR_CAL_FILE_CORRUPTED);
            break;
        }
        status.KeepWorse(table->CalLoadFrom(in));
        in.Get_u8(&next, TRcCalBinFileBufferIn::Advance);
    }
    return status;
}

std::string& TRcCalibratorIBias::GetCSVInfo(const std::string& lead, std::string& out) const
{
    // A missing table has no lines: listing creates none.
    for (const auto& table : ibiasTables)
        if (table)
            table->GetCSVInfo(lead, "", "Chan IBias", "DAC", out, 1.0, false);
    return out;
}
