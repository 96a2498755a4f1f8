#include "TRcSimBoardHQxxx.h"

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

bool TRcSimBoardHQxxx::Locate(uint32_t address, int32_t* fpga, int32_t* number)
{
    if (address < FpgaBase || address >= FpgaBase + FpgaStride * MaxFpgas || address % 4 != 0) {
        return false;
    }
    *fpga = static_cast<int32_t>((address - FpgaBase) / FpgaStride);
    *number = static_cast<int32_t>((address - FpgaBase) % FpgaStride / 4);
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
    if (answer != WinSuccess || !Locate(input[0], &fpga, &number) || number != RegPort) {
        return answer;
    }
    const uint32_t mode = m_portMode[static_cast<size_t>(fpga)];
    if (mode != PortDescriptors && mode != PortSums && mode != PortLowHalves && mode != PortHighHalves) {
        return answer;
    }
    // The ramp is a byte stream read from the port's address: a halves read
    // from an odd sample starts in the middle of a word.
    const uint32_t address = m_portAddress[static_cast<size_t>(fpga)];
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
        if (!Locate(advancing ? address + 4 * i : address, &fpga, &number) || number < RegPosWaveform ||
            number > RegPosWaveform + 2) {
            continue;
        }
        // Registers 12, 13 and 14 hold waveform, segment and round robin:
        // the counts in the reverse order of registers 51 to 53.
        const auto& last = m_lastPosition[static_cast<size_t>(fpga)];
        out[i] = last[static_cast<size_t>(2 - (number - RegPosWaveform))];
    }
}
