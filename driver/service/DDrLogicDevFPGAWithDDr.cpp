#include "DDrLogicDevFPGAWithDDr.h"

DDrLogicDevFPGAWithDDr::DDrLogicDevFPGAWithDDr(DDrPartList& parts, TRcCalPartList& calParts,
                                               UTlAttrList& attributes, HW_Control* control, int32_t fpgaNbr,
                                               const MvFPGAType& fpgaType, const MvFPGARegConf& regConf,
                                               const MvFPGAProg& progMode)
    : DDrLogicDevFPGA(control, fpgaNbr, fpgaType, regConf, progMode),
      m_memory(parts, calParts, attributes, this, control, TRcDDrMemoryA::PositionAB)
{}

DDrStatus DDrLogicDevFPGAWithDDr::Program(const char* path, int32_t modifier)
{
    DDrStatus status = DDrLogicDevFPGA::Program(path, modifier);
    status.KeepWorse(m_memory.SelfCheck());
    return status;
}

DDrStatus DDrLogicDevFPGAWithDDr::TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* errorsA,
                                                int32_t* errorsB)
{
    return m_memory.TestDDrMemory(testType, x, y, errorsA, errorsB);
}

TRcCalStatus DDrLogicDevFPGAWithDDr::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                               TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                               int32_t stepIndex, double temperature,
                                               DDrCalProgress& progress)
{
    return m_memory.Calibrate(flags, setup, measures, logFile, stepIndex, temperature, progress);
}
