#pragma once

#include "TRcSimBoardKXxxx.h"

#include <memory>

class TestTriggerPlant;

// The simulated board of the families without one of their own, with a
// trigger comparator behind its registers: the writes reach the plant, and
// a read of the main status word answers the comparator state in it.
class TestTriggerSimBoard : public TRcSimBoardKXxxx
{
public:
    using TRcSimBoardKXxxx::TRcSimBoardKXxxx;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    // None: the board answers as the product's.
    TestTriggerPlant* plant = nullptr;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;
};
