#include "TRcSimBoardHQxxx.h"

#include "TRcDesc.h"

namespace {

// The averager variants of the standard and ping-pong designs, and the
// channel combination that makes an HQ896 whatever the variant says.
constexpr int32_t SimHqVariantStd = 0;
constexpr int32_t SimHqVariantPingPong = 1;
constexpr int32_t SimHqCombinationHQ896 = 6;

} // namespace

TRcSimBoardHQxxx::TRcSimBoardHQxxx(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                   const UTlIniFile& iniFile)
    : TRcSimBoardKXxxx(logFile, model, options, iniFile)
{
    const TRcDesc* desc = GetTRcDesc();
    if (desc == nullptr) {
        return;
    }
    if (desc->GetLogDevRegs0() == 0) {
        m_fpgaBase = SmallFpgaBase;
        m_fpgaStride = SmallFpgaStride;
        m_fpgaRegisters = SmallFpgaRegisters;
    }
    if (desc->GetChanCombination() != SimHqCombinationHQ896) {
        const int32_t variant = desc->GetAvgrVariant();
        m_design = variant == SimHqVariantStd        ? Design::Standard
                   : variant == SimHqVariantPingPong ? Design::PingPong
                                                     : Design::HQ896;
    }
}

std::unique_ptr<DDrDeviceSim> TRcSimBoardHQxxx::Make(DDrLogFile& logFile, const DDrModel& model,
                                                     const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto board = std::make_unique<TRcSimBoardHQxxx>(logFile, model, options, iniFile);
    if (board->GetTRcDesc() == nullptr) {
        return nullptr;
    }
    return board;
}

uint32_t TRcSimBoardHQxxx::RegisterAddress(int32_t fpga, int32_t number)
{
    return FpgaBase + FpgaStride * static_cast<uint32_t>(fpga) + 4 * static_cast<uint32_t>(number);
}

bool TRcSimBoardHQxxx::Locate(uint32_t address, int32_t* fpga, int32_t* number) const
{
    if (m_design == Design::PingPong || address < m_fpgaBase ||
        address >= m_fpgaBase + m_fpgaStride * MaxFpgas || address % 4 != 0 ||
        (address - m_fpgaBase) % m_fpgaStride / 4 >= m_fpgaRegisters) {
        return false;
    }
    *fpga = static_cast<int32_t>((address - m_fpgaBase) / m_fpgaStride);
    *number = static_cast<int32_t>((address - m_fpgaBase) % m_fpgaStride / 4);
    return true;
}

bool TRcSimBoardHQxxx::MemoryAddress(int32_t fpga, int32_t number, uint32_t* address) const
{
    const auto f = static_cast<size_t>(fpga);
    if (m_design == Design::Standard) {
        const uint32_t access = m_stdAddress[f] & StdAccessMask;
        if ((number == RegStdData && access == 0) ||
            (number == RegStdParameters && access == StdDescriptorAccess)) {
            *address = m_stdAddress[f] & ~StdAccessMask;
            return true;
        }
        return false;
    }
    const uint32_t mode = m_portMode[f];
    if (number != RegPort ||
        (mode != PortDescriptors && mode != PortSums && mode != PortLowHalves && mode != PortHighHalves)) {
        return false;
    }
    *address = m_portAddress[f];
    return true;
}

void TRcSimBoardHQxxx::WriteToControlRegister(uint32_t address, uint32_t value)
{
    TRcSimBoardKXxxx::WriteToControlRegister(address, value);
    int32_t fpga = 0;
    int32_t number = 0;
    if (!Locate(address, &fpga, &number)) {
        return;
    }
    const auto f = static_cast<size_t>(fpga);
    if (m_design == Design::Standard) {
        if (number == RegStdAddress) {
            m_stdAddress[f] = value;
        }
        return;
    }
    if (number >= RegRoundRobins && number <= RegWaveforms) {
        m_lastPosition[f][static_cast<size_t>(number - RegRoundRobins)] = value;
    } else if (number == RegPortAddress) {
        m_portAddress[f] = value;
    } else if (number == RegPortMode) {
        m_portMode[f] = value;
    }
}

uint32_t TRcSimBoardHQxxx::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                    uint32_t outLength, uint32_t* returned)
{
    const uint32_t answer = TRcSimBoardKXxxx::ReadData(input, inLength, output, outLength, returned);
    int32_t fpga = 0;
    int32_t number = 0;
    uint32_t address = 0;
    // A port that serves a simulated input answers its wave, not the ramp.
    if (answer != WinSuccess || !Locate(input[0], &fpga, &number) || !MemoryAddress(fpga, number, &address) ||
        ComputeReadChannel(input[0]) >= 0) {
        return answer;
    }
    // The ramp is a byte stream read from the port's address: a halves read
    // from an odd sample starts in the middle of a word.
    const uint32_t first = address / 4;
    const uint32_t shift = 8 * (address % 4);
    for (uint32_t i = 0; i < *returned / 4; ++i) {
        const uint32_t word = first + output[i];
        output[i] = shift == 0 ? word : word >> shift | (word + 1) << (32 - shift);
    }
    return answer;
}

void TRcSimBoardHQxxx::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count,
                                               bool advancing)
{
    TRcSimBoardKXxxx::ReadFromControlRegister(out, address, count, advancing);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t fpga = 0;
        int32_t number = 0;
        if (m_design != Design::HQ896 || !Locate(advancing ? address + 4 * i : address, &fpga, &number) ||
            number < RegPosWaveform || number > RegPosWaveform + 2) {
            continue;
        }
        // Registers 12, 13 and 14 hold waveform, segment and round robin:
        // the counts in the reverse order of registers 51 to 53.
        const auto& last = m_lastPosition[static_cast<size_t>(fpga)];
        out[i] = last[static_cast<size_t>(2 - (number - RegPosWaveform))];
    }
}
