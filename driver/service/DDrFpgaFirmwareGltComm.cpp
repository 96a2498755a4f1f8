#include "DDrFpgaFirmwareGltComm.h"

#include "HW_ListExec.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"
#include "UTlFunc.h"

#include <array>

namespace {

constexpr std::array<DDrFpgaFirmwareGlt::Row, 26> GltCommRows = {{
    {"Data", DDrFpgaFirmwareGlt::DirectOnly, 0, false},
    {"IndAddr", DDrFpgaFirmwareGlt::DirectOnly, 1, false},
    {"IndBufId", DDrFpgaFirmwareGlt::DirectOnly, 2, false},
    {"PageSelector", DDrFpgaFirmwareGlt::DirectOnly, 9, false},
    {"DcmCS", 0, 32, false},
    {"HsdlCSComm", 0, 64, false},
    {"Id", 0, 66, false},
    {"HsdlToDDr2", 0, 67, false},
    {"DDrCtrlA", 1, 32, false},
    {"DDrStatusA", 1, 33, false},
    {"DDrMemCfgA", 1, 34, false},
    {"DDrAddrA", 1, 35, false},
    {"DDrWriteA", 1, 36, false},
    {"DDrReadA", 1, 37, false},
    {"DDrErrAddrA", 1, 38, false},
    {"DDrErrDataA", 1, 39, false},
    {"DDrErrCountA", 1, 40, false},
    {"DDrCtrlB", 1, 41, false},
    {"DDrStatusB", 1, 42, false},
    {"DDrMemCfgB", 1, 43, false},
    {"DDrAddrB", 1, 44, false},
    {"DDrWriteB", 1, 45, false},
    {"DDrReadB", 1, 46, false},
    {"DDrErrAddrB", 1, 47, false},
    {"DDrErrDataB", 1, 48, false},
    {"DDrErrCountB", 1, 49, false},
}};

constexpr uint32_t GltCommDcmReset = 0x1000000;
constexpr uint32_t GltCommLockDigitizer = 0xBF0000;
constexpr uint32_t GltCommLockOther = 0x1FF0000;
constexpr uint32_t GltCommOpenBank = 0x1400;
constexpr uint32_t GltCommCloseBank = 0x800;
constexpr uint32_t GltCommWriteOverrun = 1u << 2;
constexpr uint32_t GltCommLocalBusGranted = 1u << 12;
constexpr uint32_t GltCommStateShiftA = 12;
constexpr uint32_t GltCommStateShiftB = 14;
constexpr int32_t GltCommDrainWait = 50000;

uint32_t GltCommState(uint32_t word, uint32_t shift)
{
    return (word >> shift) & 3;
}

} // namespace

DDrFpgaFirmwareGltComm::DDrFpgaFirmwareGltComm(const TRcDescBoardA& desc, HW_Control* control)
    : DDrFpgaFirmwareGlt(desc, control, FpgaNbr, "FPGA Comm", GltCommRows, Id)
{}

DDrSettlingTime DDrFpgaFirmwareGltComm::ConfigureDCM(HW_ListExec& list, int32_t)
{
    Write(list, Reg(DcmCS), GltCommDcmReset, " -> Reset");
    Read(list, Reg(DcmCS), &m_dcmStatus, " -> Status");
    Write(list, Reg(DcmCS), m_desc.IsPureDigitizer() ? GltCommLockDigitizer : GltCommLockOther, " -> Lock");
    return DDrSettlingTime(DcmSettling);
}

DDrStatus DDrFpgaFirmwareGltComm::CheckDCM()
{
    return ReadDcm("DDrFpgaFirmwareGltComm::CheckDCM", DcmCS);
}

void DDrFpgaFirmwareGltComm::FpgaDDr2Stop(HW_ListExec& list)
{
    Write(list, Reg(HsdlToDDr2), 0, " -> Close access to DDR2 user port by high speed data link (HSDL)");
    Write(list, Reg(HsdlCSComm), 0, " -> Disable HSDL to DDR2 + Disable Read HSDL");
}

void DDrFpgaFirmwareGltComm::FpgaDDr2Load(HW_ListExec& list)
{
    Write(list, Reg(HsdlToDDr2), 12, " -> Give acces to DDR2 user port by high speed data link (HSDL)");
    Write(list, Reg(HsdlCSComm), 0x2200C000, " -> Enable HSDL to DDR2 + Enable Read HSDL");
}

DDrStatus DDrFpgaFirmwareGltComm::FpgaDDr2PrepareRead(const TRcChanDesc& channel, int64_t start)
{
    const int32_t internal = channel.GetIntChanNbr();
    const bool bankA = internal == 0;
    uint32_t bankStatus = 0;
    HW_ListExec list("FPGA Start Read DDR2");
    Write(list, Reg(IndBufId), static_cast<uint32_t>(internal), " -> Buffer Id");
    if (bankA) {
        Write(list, Reg(DDrCtrlA), GltCommOpenBank, " -> Get LB Access + Enable address translation CtrlA");
        Read(list, Reg(DDrStatusA), &bankStatus, " -> Verify LB Access CtrlA");
    } else {
        Write(list, Reg(DDrCtrlB), GltCommOpenBank, " -> Get LB Access + Enable address translation CtrlB");
        Read(list, Reg(DDrStatusB), &bankStatus, " -> Verify LB Access CtrlB");
    }
    Write(list, Reg(IndAddr), static_cast<uint32_t>(UTlFunc::Clip_s64Tos32(start)), " -> Indirect Address");
    const DDrStatus status = Execute(list);
    if (bankStatus != 0) {
        CheckHW((bankStatus & GltCommWriteOverrun) == 0, "!(status & 0x4)", "The DDR2 write buffer overran");
        CheckHW((bankStatus & GltCommLocalBusGranted) != 0, "status & 0x1000",
                "The DDR2 controller did not grant the local bus");
    }
    return status;
}

DDrStatus DDrFpgaFirmwareGltComm::FpgaDDr2CloseRead(const TRcChanDesc& channel)
{
    HW_ListExec list("FPGA End Read DDR2");
    if (channel.GetIntChanNbr() == 0) {
        Write(list, Reg(DDrCtrlA), GltCommCloseBank,
              " -> Release LB Access + Disable address translation CtrlA");
    } else {
        Write(list, Reg(DDrCtrlB), GltCommCloseBank,
              " -> Release LB Access + Disable address translation CtrlB");
    }
    return Execute(list);
}

DDrStatus DDrFpgaFirmwareGltComm::FpgaDDr2IsRunning(bool* running)
{
    uint32_t link = 0;
    HW_ListExec list("FPGA DDR2 Status");
    Read(list, Reg(HsdlToDDr2), &link);
    DDrStatus status = Execute(list);
    bool busy = false;
    if ((GltCommState(link, GltCommStateShiftA) != 0 || GltCommState(link, GltCommStateShiftB) != 0) &&
        !IsSimulated()) {
        SleepAWhile(GltCommDrainWait);
        status.KeepWorse(Execute(list));
        const uint32_t stateA = GltCommState(link, GltCommStateShiftA);
        const uint32_t stateB = GltCommState(link, GltCommStateShiftB);
        CheckHW(stateA == 0, "state A == 0", "The data link to DDR2 bank A is still busy");
        CheckHW(stateB == 0, "state B == 0", "The data link to DDR2 bank B is still busy");
        busy = stateA != 0 || stateB != 0;
    }
    if (running != nullptr) {
        *running = busy;
    }
    return status;
}
