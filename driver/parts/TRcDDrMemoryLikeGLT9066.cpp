#include "TRcDDrMemoryLikeGLT9066.h"

#include "DDrFpgaFirmwareGltComm.h"
#include "HW_ListExec.h"

namespace {

constexpr uint32_t glt9066DcmLocked = 0xBF000F;

} // namespace

TRcDDrMemoryLikeGLT9066::TRcDDrMemoryLikeGLT9066(DDrPartList& parts, TRcCalPartList& calParts,
                                                 UTlAttrList& attrs, HW_Control* control,
                                                 DDrFpgaFirmwareGltComm* comm,
                                                 const ControllerPosition& position)
    : TRcDDrMemoryDDr2(parts, calParts, attrs, control, position, GEnMemoryDDR2Caliber(DefaultX, DefaultY),
                       0),
      m_comm(comm)
{}

HW_RegisterA* TRcDDrMemoryLikeGLT9066::GetDDr2Register(Role role) const
{
    if (m_comm == nullptr) {
        return nullptr;
    }
    static constexpr DDrFpgaFirmwareGltComm::Register bankA[] = {
        DDrFpgaFirmwareGltComm::DDrCtrlA, DDrFpgaFirmwareGltComm::DDrStatusA,
        DDrFpgaFirmwareGltComm::DDrMemCfgA, DDrFpgaFirmwareGltComm::DDrErrCountA};
    static constexpr DDrFpgaFirmwareGltComm::Register bankB[] = {
        DDrFpgaFirmwareGltComm::DDrCtrlB, DDrFpgaFirmwareGltComm::DDrStatusB,
        DDrFpgaFirmwareGltComm::DDrMemCfgB, DDrFpgaFirmwareGltComm::DDrErrCountB};
    return m_comm->GetRegP((m_position == PositionAB ? bankA : bankB)[role]);
}

bool TRcDDrMemoryLikeGLT9066::CheckBeforeCalibration(HW_ListExec& list, UTlLogFile& logFile,
                                                     TRcCalStatus& result)
{
    uint32_t dcm = 0;
    Read(list, *m_comm->GetRegP(DDrFpgaFirmwareGltComm::DcmCS), &dcm);
    result |= Exec(list);
    // All bits set is what a module gone off the bus answers, not locked DCMs.
    if (!IsSimulated() && (dcm == 0xFFFFFFFFu || (dcm & glt9066DcmLocked) != glt9066DcmLocked)) {
        LogFailure(logFile, result, "%s, %s, FPGA COM DCMs not locked. (0x%08lx)\n", dcm);
        return false;
    }
    return true;
}
