#include "TRcDigitizerCntrlLikeHZ896DDrMemory.h"

#include "DDrLogicDevFPGAWithDDr.h"
#include "MvStatusCodes.h"

TRcDigitizerCntrlLikeHZ896DDrMemory::TRcDigitizerCntrlLikeHZ896DDrMemory(
    UTlAttrList&, DDrLogicDevFPGAWithDDr* fpga, TRcBoard* board, const TRcDesc& desc, const TRcCalAdcMap& adcMap,
    const TRcCalDelayMap& delayMap, const TRcCalibratorSampEffDtCycle& sampEff, const TRcChanDesc& chanDesc,
    HW_Control* control, int32_t digitizerIndex)
    : TRcDigitizerCntrlLikeHZ896(board, desc, chanDesc, adcMap, delayMap, sampEff, control, digitizerIndex),
      m_fpga(fpga)
{}

DDrStatus TRcDigitizerCntrlLikeHZ896DDrMemory::SelfCheck()
{
    return DDrStatus();
}

DDrStatus TRcDigitizerCntrlLikeHZ896DDrMemory::TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d,
                                                             int32_t* e)
{
    return m_fpga != nullptr ? m_fpga->TestDDrMemory(a, b, c, d, e) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

TRcCalStatus TRcDigitizerCntrlLikeHZ896DDrMemory::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                                            TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                                            int32_t stepIndex, double temperature,
                                                            DDrCalProgress& progress)
{
    if (m_fpga == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalNotSupported);
    }
    return m_fpga->Calibrate(flags, setup, measures, logFile, stepIndex, temperature, progress);
}
