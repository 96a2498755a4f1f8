#include "TRcMezzIOCntrl.h"

#include "DDrDevice.h"
#include "DDrLogicDevFpgaGltProc.h"
#include "DDrLogicDevId.h"
#include "DDrPartIO.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcDescBoardA.h"
#include "TRcMezzIOSetup.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Proc = DDrFpgaFirmwareGltProc;

constexpr uint32_t MezzDcmEnable = 0x11E0000;
constexpr uint32_t MezzDcmLockWait = 10000;
constexpr uint32_t MezzChainingOn = 0x80000000;
constexpr uint32_t MezzFullPollWait = 1000;
constexpr uint32_t MezzBufferAdc1 = 0;
constexpr uint32_t MezzBufferAdc2 = 2;
constexpr int32_t MezzDataRegister = 128;
constexpr int32_t MezzRead = 0;
constexpr bool MezzAbsoluteRegister = true;
constexpr uint32_t MezzGenFlags = 0x0E000000;
constexpr double MezzDdsScale = 536870912.0; // 2^29
constexpr int32_t MezzFixedMin = -2048;
constexpr int32_t MezzFixedMax = 2047;

HW_RegisterA* RegOf(DDrLogicDevFpgaGltProc* fpga, Proc::Register reg)
{
    Proc* firmware = fpga != nullptr ? fpga->GetFirmwareP() : nullptr;
    return firmware != nullptr ? firmware->GetRegP(reg) : nullptr;
}

void WriteIf(HW_ListExec& list, HW_RegisterA* reg, uint32_t value, const char* comment)
{
    if (reg != nullptr) {
        Write(list, *reg, value, comment);
    }
}

void ReadIf(HW_ListExec& list, HW_RegisterA* reg, uint32_t* result, const char* comment)
{
    if (reg != nullptr) {
        Read(list, *reg, result, comment);
    }
}

uint32_t ModeCode(int32_t mode)
{
    static constexpr uint32_t Codes[] = {0, 6, 1, 2, 3, 5, 4};
    return mode >= 0 && mode < static_cast<int32_t>(std::size(Codes)) ? Codes[mode] : 0;
}

} // namespace

TRcMezzIOCntrl::TRcMezzIOCntrl(const TRcDescBoardA& desc, HW_Control* control, DDrPartList& parts,
                               DDrLogicDevFpgaGltProc* fpga)
    : DDrPart(parts, "TRcMezzIOCntrl", 50, 80, 50, 10, 10), m_control(control), m_fpga(fpga),
      m_userAdcDacCs(RegOf(fpga, Proc::UserAdcDacCs)), m_dcmCs(RegOf(fpga, Proc::DcmCS)),
      m_dacCs(RegOf(fpga, Proc::DacCS)), m_dacDds(RegOf(fpga, Proc::DacDDs)),
      m_indBufId(RegOf(fpga, Proc::IndBufId)), m_nbrAdcs(desc.GetHasPU3() ? 2 : 1)
{
    m_adcCs[0] = RegOf(fpga, Proc::AdcCs);
    if (desc.GetHasPU3()) {
        m_adcCs[1] = RegOf(fpga, Proc::Adc2Cs);
    }
}

TRcMezzIOCntrl::~TRcMezzIOCntrl() = default;

DDrStatus TRcMezzIOCntrl::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcMezzIOCntrl::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcMezzIOCntrl::Reset(HW_ListExec& list)
{
    Power(list, PowerDown);
    Power(list, PowerUp);
    return DDrStatus();
}

DDrStatus TRcMezzIOCntrl::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcMezzIOCntrl::Execute(HW_ListExec& list) const
{
    const DDrStatus status = list.Execute(m_control->GetDevice());
    list.Clear();
    return status;
}

bool TRcMezzIOCntrl::IsSimulated() const
{
    const auto* device = dynamic_cast<const DDrDevice*>(&m_control->GetDevice());
    return device != nullptr && device->IsSimulated();
}

void TRcMezzIOCntrl::ConfigAdc(HW_ListExec& list, int32_t adc)
{
    HW_RegisterA* reg = m_adcCs[static_cast<size_t>(adc)];
    WriteIf(list, reg, AdcCS::Disable, " -> Disable ADC");
    WriteIf(list, reg, AdcCS::FlushCore, " -> Flush ADC core");
    ReadIf(list, reg, &m_adcStatus[static_cast<size_t>(adc)], " -> Read ADC core status");
    WriteIf(list, reg, AdcCS::StartCore, " -> Start ADC core");
}

void TRcMezzIOCntrl::CheckAdc(int32_t adc) const
{
    const uint32_t status = m_adcStatus[static_cast<size_t>(adc)];
    const bool flushed =
        (status & AdcCS::Empty) != 0 && (status & AdcCS::Flush) != 0 && (status & AdcCS::Full) == 0;
    if (!flushed && !IsSimulated()) {
        static bool reported = false;
        UTlFunc::_assert_HW(
            "(adcStatus.b.EMPTY == 1) && (adcStatus.b.FLUSH == 1) && (adcStatus.b.FULL == 0)", __FILE__,
            __LINE__,
            "This error indicates that one of the ADC FIFO has not the status 'Flushed' or is not "
            "Empty.",
            reported);
    }
}

DDrStatus TRcMezzIOCntrl::WaitForEndThenDisableAdc(HW_ListExec& list, int32_t adc)
{
    HW_RegisterA* reg = m_adcCs[static_cast<size_t>(adc)];
    uint32_t status = 0;
    DDrStatus merged;
    const bool simulated = IsSimulated();
    for (int32_t poll = 0; poll <= MaxFullPolls; ++poll) {
        Wait1us(list, MezzFullPollWait);
        ReadIf(list, reg, &status, " -> Wait for fifo full");
        merged.KeepWorse(Execute(list));
        if ((status & AdcCS::Full) != 0 || simulated) {
            WriteIf(list, reg, AdcCS::Disable, " -> Disable ADC");
            merged.KeepWorse(Execute(list));
            return merged;
        }
    }
    HW_KeepLargerCode(merged, DDrStatus(MORVANE_ERROR_MEZZIO_ACQ_TIMEOUT));
    return merged;
}

DDrStatus TRcMezzIOCntrl::ReadBuffer(HW_ListExec& list, uint32_t buffer, int32_t* data,
                                     const DDrPartIO& request)
{
    WriteIf(list, m_indBufId, buffer,
            buffer == MezzBufferAdc1 ? " -> Select Indirect Buffer 0 For ADC1"
                                     : " -> Select Indirect Buffer 2 For ADC2");
    DDrStatus status = Execute(list);
    if (m_fpga != nullptr) {
        HW_KeepLargerCode(status, m_fpga->LogicDeviceIO(MezzDataRegister, request.GetCount(), data, MezzRead,
                                                        request.GetModifier(), MezzAbsoluteRegister));
    }
    return status;
}

DDrStatus TRcMezzIOCntrl::DeviceIO(DDrPartIO& request)
{
    HW_ListExec list("TRcMezzIOCntrl::DeviceIO Acquire");
    DDrStatus status;
    WriteIf(list, m_dcmCs, MezzDcmEnable, " -> Enable MezzIO dedicated DCM");
    Wait1us(list, MezzDcmLockWait, " -> Wait for DCMs to lock");
    status.KeepWorse(Execute(list));
    uint32_t dcm = 0;
    ReadIf(list, m_dcmCs, &dcm, " -> Verify DCM");
    status.KeepWorse(Execute(list));
    WriteIf(list, m_userAdcDacCs, 0, " -> Disable DAC / ADC chaining (=> DAC_ALL_DATA_EN=0)");
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        ConfigAdc(list, adc);
    }
    WriteIf(list, m_userAdcDacCs, MezzChainingOn, " -> Enable DAC / ADC chaining (For DAC_ALL_DATA_EN)");
    status.KeepWorse(Execute(list));
    for (int32_t adc = 0; adc < m_nbrAdcs; ++adc) {
        CheckAdc(adc);
        status.KeepWorse(WaitForEndThenDisableAdc(list, adc));
    }
    const DDrStatus first = ReadBuffer(list, MezzBufferAdc1, request.Get(DDrPartIO::First), request);
    HW_KeepLargerCode(status, first);
    if (request.GetLogicDevice().m_content == DDrLogicDevId::CONTENT_MEZZIO_DUAL) {
        HW_KeepLargerCode(status, ReadBuffer(list, MezzBufferAdc2, request.Get(DDrPartIO::Second), request));
    }
    return status;
}

void TRcMezzIOCntrl::MezzIOGenChange(HW_ListExec& list, const TRcMezzIOSetup& setup)
{
    // The fixed value is a 12-bit two's complement code; the setup's range
    // ends at +2048, which those bits would turn into -2048.
    const int32_t fixed = std::clamp(setup.GetDacVal(), MezzFixedMin, MezzFixedMax);
    const uint32_t control = ModeCode(setup.GetGenMode()) | ((static_cast<uint32_t>(fixed) & 0xFFFu) << 4) |
                             ((static_cast<uint32_t>(setup.GetDacPeriod()) & 0xFFu) << 16) | MezzGenFlags;
    WriteIf(list, m_dacCs, control, " -> Set GEN Mode and Values");
    WriteIf(list, m_dacDds, DdsWord(setup.GetDacFreq(), setup.GetFreqDacAux()), " -> Frequency for DDS mode");
}

uint32_t TRcMezzIOCntrl::DdsWord(double frequency, double auxiliary)
{
    const double steps = std::floor(frequency * MezzDdsScale / auxiliary);
    if (!std::isfinite(steps)) {
        return 0;
    }
    const double clipped =
        std::clamp(std::round(steps), static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<uint32_t>(static_cast<int32_t>(clipped));
}
