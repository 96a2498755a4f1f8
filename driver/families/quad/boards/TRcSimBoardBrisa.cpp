#include "TRcSimBoardBrisa.h"

#include "TRcDescBrisa.h"

TRcSimBoardBrisa::TRcSimBoardBrisa(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                   const UTlIniFile& iniFile)
    : TRcSimBoardA(logFile, model, options, iniFile), m_desc(dynamic_cast<const TRcDescBrisa*>(GetDDrDescP()))
{}

std::unique_ptr<DDrDeviceSim> TRcSimBoardBrisa::Make(DDrLogFile& logFile, const DDrModel& model,
                                                     const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    return std::make_unique<TRcSimBoardBrisa>(logFile, model, options, iniFile);
}

void TRcSimBoardBrisa::WriteToControlRegister(uint32_t address, uint32_t value)
{
    switch (address) {
    case MainControl3:
        m_mainControl3Bits = (value >> 16) & 0xFF;
        break;
    case ReadDataSetting:
        m_readDataSetting = value;
        break;
    case QuadAdcRegister:
        m_quadAdcRegister = value;
        break;
    case IndirectBufferId:
        m_indirectBufferId = value;
        break;
    case IndirectAddress:
        m_indirectAddress = value;
        break;
    default:
        break;
    }
}

uint32_t TRcSimBoardBrisa::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                    uint32_t outLength, uint32_t* returned)
{
    const uint32_t answer = TRcSimBoardA::ReadData(input, inLength, output, outLength, returned);
    if (answer == WinSuccess && input[0] == IndirectData && ComputeReadChannel(input[0]) < 0) {
        const uint32_t first = m_indirectAddress / 4;
        for (uint32_t i = 0; i < *returned / 4; ++i) {
            output[i] += first;
        }
    }
    return answer;
}

void TRcSimBoardBrisa::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool)
{
    if (count == 1 && address == BoardCapabilities) {
        *out = Capabilities;
        return;
    }
    DefaultSimulatedRead(out, address, count);
}

int32_t TRcSimBoardBrisa::ComputeReadChannel(uint32_t address) const
{
    if (address != IndirectData || m_indirectBufferId != 1) {
        return -1;
    }
    switch ((m_readDataSetting >> 1) & 0xF) {
    case 0:
        return (m_quadAdcRegister & 0xF) == 0xB ? 1 : 0;
    case 1:
        return static_cast<int32_t>((m_readDataSetting >> 5) & 0xF);
    default:
        return -1;
    }
}
