#include "TRcAveragerCntrlCommon.h"

#include "DDrDevice.h"
#include "DDrFpgaFirmwareGeneric.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardZkbus1.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcReadDataTimer.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTimebaseCntrlA.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

TRcAveragerCntrlCommon::TRcAveragerCntrlCommon(TRcBoardZkbus1* board, const TRcDesc& desc,
                                               HW_Control* control)
    : TRcAveragerCntrlA(board), control(control),
      samplesPerWord(std::max(desc.GetDigMuxFactor() * desc.GetNbrOfADCsPerChannel(), 1)),
      nbrFpga(std::clamp(desc.GetNbrLogDevs(0), 0, MaxFpgas))
{}

void TRcAveragerCntrlCommon::AddToLoadLists(HW_Control*) {}

void TRcAveragerCntrlCommon::LoadPreviousSetup() {}

void TRcAveragerCntrlCommon::ResetProcessType() {}

int32_t TRcAveragerCntrlCommon::GetDataSize(const TRcChanDesc&, const MvReadParameters&, int32_t*)
{
    return 0;
}

DDrStatus TRcAveragerCntrlCommon::GetInfo(const char*, void*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcAveragerCntrlCommon::ReadAvgTriggers(const TRcAveragerSetupHQxxx&, const TRcChanDesc&, int64_t*,
                                                CurAvgPos*)
{
    return 0;
}

int32_t TRcAveragerCntrlCommon::ReadTDCHisto(const TRcChanDesc&, int32_t, int32_t, int32_t, void*,
                                             TRcReadDataTimer&, signed char, bool)
{
    return 0;
}

DDrStatus TRcAveragerCntrlCommon::ResetTimeStamps()
{
    if (!HasFpgas(RegTimeStampReset)) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    WriteAll(RegTimeStampReset, 0);
    return Execute();
}

bool TRcAveragerCntrlCommon::HasFpgas(int32_t highest) const
{
    if (control == nullptr || nbrFpga == 0) {
        return false;
    }
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        const DDrFpgaFirmwareGeneric* firmware = AvgFPGA(fpga);
        if (firmware == nullptr || firmware->GetRegP(highest) == nullptr) {
            return false;
        }
    }
    return true;
}

HW_Reg32Bit& TRcAveragerCntrlCommon::Reg(int32_t fpga, int32_t number) const
{
    return *AvgFPGA(fpga)->GetRegP(number);
}

void TRcAveragerCntrlCommon::Write(int32_t fpga, int32_t number, uint32_t value)
{
    control->XListAdd(Reg(fpga, number), HW_Control::WriteDev, value);
}

void TRcAveragerCntrlCommon::WriteAll(int32_t number, uint32_t value)
{
    for (int32_t fpga = 0; fpga < nbrFpga; ++fpga) {
        Write(fpga, number, value);
    }
}

DDrStatus TRcAveragerCntrlCommon::Execute()
{
    control->XListExe(nullptr, true);
    return control->XListStatus();
}

std::array<uint32_t, 3> TRcAveragerCntrlCommon::BoardWords() const
{
    std::array<uint32_t, 3> words{};
    if (board == nullptr) {
        return words;
    }
    if (TRcTimebaseCntrlA* timebase = board->GetTimebaseCntrl()) {
        words[0] = static_cast<uint32_t>(timebase->GetFENCtrl(1));
    }
    if (TRcDigitizerCntrlA* digitizer = board->GetDigCntrl(0)) {
        words[1] = static_cast<uint32_t>(digitizer->GetTORCtrl(1));
        words[2] = static_cast<uint32_t>(digitizer->GetTORCtrl(2));
    }
    return words;
}

void TRcAveragerCntrlCommon::SpreadControlWord(uint32_t word, const TRcTbSetupDiscrete& tb)
{
    if (nbrFpga == MaxFpgas) {
        word |= FourFpgaBit;
        if (tb.GetSampRate(UTlVar::Status::Coherent) > FastSampRate) {
            word |= FastClockBit;
        }
    }
    for (int32_t fpga = 0; fpga < MaxFpgas; ++fpga) {
        ctrlWord[static_cast<size_t>(fpga)] =
            fpga == 0 ? word : (word & ~(3u << IndexShift)) | static_cast<uint32_t>(fpga & 3) << IndexShift;
    }
}

int32_t TRcAveragerCntrlCommon::ReadPort(HW_Reg32Bit& port, void* data, int64_t words,
                                         TRcReadDataTimer* timer)
{
    auto* device = dynamic_cast<DDrDevice*>(&control->GetDevice());
    if (device == nullptr || words > MaxReadWords) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const auto count = static_cast<int32_t>(std::max<int64_t>(words, 0));
    if (timer != nullptr) {
        timer->StopPrepareRead_StartRead(4.0 * count);
    }
    const int32_t status = device->Read(static_cast<uint32_t*>(data),
                                        static_cast<uint32_t>(port.GetAddress()), count, nullptr, 0);
    if (timer != nullptr) {
        timer->StopRead_StartAfterReading();
    }
    return DDrStatus(status).GetSeverity() >= 2 ? status : count;
}

int32_t TRcAveragerCntrlCommon::ReadPortBytes(HW_Reg32Bit& port, void* data, int64_t bytes,
                                              TRcReadDataTimer* timer)
{
    const int64_t count = std::max<int64_t>(bytes, 0);
    const int64_t words = (count + 3) / 4;
    if (count % 4 == 0) {
        return ReadPort(port, data, words, timer);
    }
    std::vector<uint32_t> whole;
    try {
        whole.assign(static_cast<size_t>(words), 0);
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const int32_t read = ReadPort(port, whole.data(), words, timer);
    if (read >= 0) {
        std::memcpy(data, whole.data(), static_cast<size_t>(count));
    }
    return read;
}

int32_t TRcAveragerCntrlCommon::GetValue(const TRcAveragerSetupHQxxx& avg, const char* name)
{
    int32_t value = 0;
    avg.GetAttribute(0, name, &value, UTlVar::Status::Coherent);
    return value;
}

int32_t TRcAveragerCntrlCommon::GetHardwareValue(const TRcAveragerSetupHQxxx& avg, const char* name)
{
    int32_t value = 0;
    avg.GetAttributeHW(0, name, &value);
    return value;
}
