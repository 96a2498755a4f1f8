#include "DDrFpgaFirmwareGltProc.h"

#include "HW_ListExec.h"
#include "TRcDescBoardA.h"

#include <array>

namespace {

constexpr std::array<DDrFpgaFirmwareGlt::Row, 19> GltProcRows = {{
    {"Data", DDrFpgaFirmwareGlt::DirectOnly, 0, false},
    {"IndAddr", DDrFpgaFirmwareGlt::DirectOnly, 1, false},
    {"IndBufId", DDrFpgaFirmwareGlt::DirectOnly, 2, false},
    {"PageSelector", DDrFpgaFirmwareGlt::DirectOnly, 9, false},
    {"DcmCS", 0, 32, false},
    {"DacCS", 0, 53, false},
    {"DacDDs", 0, 54, false},
    {"AdcCs", 0, 63, false},
    {"GenCtl1Ch0", 0, 64, false},
    {"GenCtl2Ch0", 0, 65, false},
    {"GenCtl1Ch1", 0, 66, false},
    {"GenCtl2Ch1", 0, 67, false},
    {"UserAcqCtrlA", 0, 68, false},
    {"UserAcqCtrlB", 0, 69, false},
    {"Id", 0, 70, false},
    {"UserAdcDacCs", 0, 72, false},
    {"GenCtl3Ch0", 0, 76, false},
    {"GenCtl3Ch1", 0, 77, false},
    {"Adc2Cs", 1, 39, true},
}};

constexpr uint32_t GltProcDcmReset = 0x11E0000;
constexpr uint32_t GltProcDcmShift = 0x21E0000;
constexpr int32_t GltProcDcmShifts = 63;
constexpr int32_t GltProcDcmShiftMode = 2;
constexpr uint32_t GltProcLockDigitizer = 0x1F0000;
constexpr uint32_t GltProcLockRepeater = 0x1E0000;
constexpr uint32_t GltProcLockOther = 0x101E0000;
constexpr uint32_t GltProcDdsGeneration = 0x20000;
constexpr uint32_t GltProcRunningBit = 1u << 30;
constexpr uint32_t GltProcEmptyBit = 1u << 0;
constexpr uint32_t GltProcStoppedBit = 1u << 1;

bool GltBothSet(uint32_t a, uint32_t b, uint32_t bit)
{
    return (a & bit) != 0 && (b & bit) != 0;
}

} // namespace

DDrFpgaFirmwareGltProc::DDrFpgaFirmwareGltProc(const TRcDescBoardA& desc, HW_Control* control)
    : DDrFpgaFirmwareGlt(desc, control, FpgaNbr, "FPGA Proc", GltProcRows, Id)
{}

DDrSettlingTime DDrFpgaFirmwareGltProc::ConfigureDCM(HW_ListExec& list, int32_t mode)
{
    Write(list, Reg(DcmCS), GltProcDcmReset, " -> Reset");
    Read(list, Reg(DcmCS), &m_dcmStatus, " -> Status");
    if (mode == GltProcDcmShiftMode) {
        for (int32_t i = 0; i < GltProcDcmShifts; ++i) {
            Write(list, Reg(DcmCS), GltProcDcmShift, " -> Shift the DCM delay");
            Read(list, Reg(DcmCS), &m_dcmStatus, " -> Status DCMs FPGA Comm");
        }
    }
    uint32_t lock = GltProcLockOther;
    if (m_desc.IsPureDigitizer()) {
        lock = GltProcLockDigitizer;
    } else if (m_desc.IsRepeater()) {
        lock = GltProcLockRepeater;
    }
    Write(list, Reg(DcmCS), lock, " -> Lock");
    return DDrSettlingTime(DcmSettling);
}

DDrStatus DDrFpgaFirmwareGltProc::CheckDCM()
{
    return ReadDcm("DDrFpgaFirmwareGltProc::CheckDCM", DcmCS);
}

DDrStatus DDrFpgaFirmwareGltProc::CheckVornellDDS()
{
    uint32_t id = 0;
    HW_ListExec list("DDrFpgaFirmwareGltProc::CheckVornellDDS");
    Read(list, Reg(Id), &id);
    const DDrStatus status = Execute(list);
    m_hasVornellDDS = (id & GenerationMask) == GltProcDdsGeneration;
    return status;
}

void DDrFpgaFirmwareGltProc::WriteBoth(HW_ListExec& list, uint32_t value, const char* comment)
{
    Write(list, Reg(UserAcqCtrlA), value, comment);
    Write(list, Reg(UserAcqCtrlB), value, comment);
}

DDrStatus DDrFpgaFirmwareGltProc::WriteBoth(const char* listName, uint32_t value, const char* comment)
{
    HW_ListExec list(listName);
    WriteBoth(list, value, comment);
    return Execute(list);
}

DDrStatus DDrFpgaFirmwareGltProc::ReadBoth(const char* listName, uint32_t& a, uint32_t& b)
{
    HW_ListExec list(listName);
    Read(list, Reg(UserAcqCtrlA), &a);
    Read(list, Reg(UserAcqCtrlB), &b);
    return Execute(list);
}

void DDrFpgaFirmwareGltProc::FpgaDDr2Stop(HW_ListExec& list)
{
    Write(list, Reg(UserAcqCtrlA), 0, " -> Disable D to HSDL Chan A");
    Write(list, Reg(UserAcqCtrlB), 0, " -> Disable D to HSDL Chan B");
}

void DDrFpgaFirmwareGltProc::FpgaDDr2Load(HW_ListExec& list)
{
    WriteBoth(list, 0x8000000, " -> Flush acquisition FIFO");
    WriteBoth(list, 0x20000000, " -> Enable D_TO_HSDL");
    WriteBoth(list, 0x30000000, " -> Force Trigger");
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaIntForceTrig()
{
    return WriteBoth("Load FPGA Force Trig", 0x50000000, " -> Force Trigger");
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaIntStop()
{
    return WriteBoth("FPGA Internal Stop ", 0, nullptr);
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaIntRunning(bool* running)
{
    uint32_t a = 0;
    uint32_t b = 0;
    const DDrStatus status = ReadBoth("FPGA Status", a, b);
    if (running != nullptr) {
        *running =
            !IsSimulated() && GltBothSet(a, b, GltProcRunningBit) && !GltBothSet(a, b, GltProcStoppedBit);
    }
    return status;
}

DDrStatus DDrFpgaFirmwareGltProc::FlushAndEnable(const char* listName)
{
    HW_ListExec list(listName);
    WriteBoth(list, 0x8000000, " -> Flush acquisition FIFO");
    WriteBoth(list, 0x40200000, " -> Enable D_TO_IB + hardware trigger");
    return Execute(list);
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaIntLoadFull()
{
    return FlushAndEnable("LoadFull FPGA Internal");
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaIntLoadPartialAndStart()
{
    return FlushAndEnable("LoadPartial FPGA Int");
}

DDrStatus DDrFpgaFirmwareGltProc::FpgaLoadFullStart()
{
    return DDrStatus();
}

DDrStatus DDrFpgaFirmwareGltProc::QW1066ForceTrig()
{
    HW_ListExec list("DDrFpgaFirmwareGltProc::QW1066ForceTrig");
    Write(list, Reg(UserAcqCtrlA), 0x50600008, " -> + trigger ");
    return Execute(list);
}

DDrStatus DDrFpgaFirmwareGltProc::QW1066Stop()
{
    return WriteBoth("DDrFpgaFirmwareGltProc::QW1066Stop", 8, " -> Disable D_TO_IB");
}

DDrStatus DDrFpgaFirmwareGltProc::QW1066Running(bool* running)
{
    uint32_t a = 0;
    uint32_t b = 0;
    const DDrStatus status = ReadBoth("DDrFpgaFirmwareGltProc::QW1066Running", a, b);
    if (running != nullptr) {
        const bool stopped = GltBothSet(a, b, GltProcStoppedBit) && !GltBothSet(a, b, GltProcEmptyBit);
        *running = !IsSimulated() && GltBothSet(a, b, GltProcRunningBit) && !stopped;
    }
    return status;
}

DDrStatus DDrFpgaFirmwareGltProc::QW1066LoadFull()
{
    uint32_t a = 0;
    uint32_t b = 0;
    HW_ListExec list("DDrFpgaFirmwareGltProc::QW1066LoadFull");
    WriteBoth(list, 0, " -> Disable acquisition FIFO");
    WriteBoth(list, 0x8000008, " -> Flush acquisition FIFO");
    WriteBoth(list, 0x40600008, " -> Enable D_TO_IB + simultaneous software trigger");
    Read(list, Reg(UserAcqCtrlA), &a, " -> Check status");
    Read(list, Reg(UserAcqCtrlB), &b, " -> Check status");
    const DDrStatus status = Execute(list);
    CheckHW((a & GltProcEmptyBit) != 0, "A & FIFO empty", "The acquisition FIFO of channel A is not empty");
    CheckHW((b & GltProcEmptyBit) != 0, "B & FIFO empty", "The acquisition FIFO of channel B is not empty");
    return status;
}
