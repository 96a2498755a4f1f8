#include "TRcSimBoardVME2.h"

#include "DDrLogicDevEEPROM_SPI.h"
#include "SerialEepromSpi.h"

#include <algorithm>

namespace {

constexpr uint32_t Vme2SpiAddress = DDrLogicDevEEPROM_SPI::RegisterAddress;

} // namespace

TRcSimBoardVME2::TRcSimBoardVME2(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                 const UTlIniFile& iniFile)
    : TRcSimBoardA(logFile, model, options, iniFile),
      m_secondEeprom(
          std::make_unique<pcimodel::SerialEepromSpi>(pcimodel::SerialEepromSpi::ModuleRegisterLines(0)))
{
    m_secondEeprom->SetBusyStatusReads(0);
}

TRcSimBoardVME2::~TRcSimBoardVME2() = default;

std::unique_ptr<DDrDeviceSim> TRcSimBoardVME2::Make(DDrLogFile& logFile, const DDrModel& model,
                                                    const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    return std::make_unique<TRcSimBoardVME2>(logFile, model, options, iniFile);
}

void TRcSimBoardVME2::WriteToControlRegister(uint32_t address, uint32_t value)
{
    if (address == Vme2SpiAddress) {
        m_secondEeprom->WriteRegister(value);
    }
}

void TRcSimBoardVME2::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool)
{
    if (address == Vme2SpiAddress) {
        std::fill_n(out, count, m_secondEeprom->ReadRegister());
    } else {
        DefaultSimulatedRead(out, address, count);
    }
}
