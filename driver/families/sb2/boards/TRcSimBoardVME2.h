#pragma once

#include "TRcSimBoardA.h"

#include <cstdint>
#include <memory>

namespace pcimodel {
class SerialEepromSpi;
}

// The simulated device of a GLT9006 module: data reads at any address serve
// input 0, two samples a word, which is how the board reads its two FIFOs;
// register reads answer the simulated board's default words, but for the
// second EEPROM behind the SPI register, blank and answering the SPI
// instructions at once, where the board keeps its identity and tables.
class TRcSimBoardVME2 : public TRcSimBoardA
{
public:
    TRcSimBoardVME2(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                    const UTlIniFile& iniFile);
    ~TRcSimBoardVME2() override;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    pcimodel::SerialEepromSpi& GetSecondEeprom() const { return *m_secondEeprom; }

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;
    int32_t ComputeNbrSamplesPerLong() const override { return 2; }
    int32_t ComputeReadChannel(uint32_t) const override { return 0; }

private:
    std::unique_ptr<pcimodel::SerialEepromSpi> m_secondEeprom;
};
