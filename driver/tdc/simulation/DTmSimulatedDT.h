#pragma once

#include "DDrDeviceSim.h"
#include "DTmSimBoardTDC.h"

#include <memory>

class DTmDesc;

// The simulated device of a time-to-digital module (JR596, JR576, JR598):
// it hands register batches, data reads and end-of-acquisition waits to the
// simulated board of its model. Counts in a request are bounded by the
// request's lengths: a short input answers 87, an output too small for the
// words asked 111, with the words that fit stored and counted.
class DTmSimulatedDT : public DDrDeviceSim
{
public:
    DTmSimulatedDT(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                   const UTlIniFile& iniFile);
    ~DTmSimulatedDT() override;

    // The maker of family code 8 in the simulated-board table.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;

    DTmSimBoardTDC& GetBoard() { return *m_board; }
    const DTmDesc* GetDTmDesc() const { return m_desc; }

private:
    // The caller holds the board's mutex.
    void ReadFromControlRegister(uint32_t* destination, uint32_t address, uint32_t count, bool incrementing);
    void WriteToControlRegister(uint32_t address, uint32_t value);

    const DTmDesc* m_desc;
    std::unique_ptr<DTmSimBoardTDC> m_board;
};
