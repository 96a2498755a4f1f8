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
    default:
        break;
    }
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
