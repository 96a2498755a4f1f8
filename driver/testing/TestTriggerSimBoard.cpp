#include "TestTriggerSimBoard.h"

#include "TestTriggerPlant.h"

std::unique_ptr<DDrDeviceSim> TestTriggerSimBoard::Make(DDrLogFile& logFile, const DDrModel& model,
                                                        const DDrSimOptions& options,
                                                        const UTlIniFile& iniFile)
{
    auto board = std::make_unique<TestTriggerSimBoard>(logFile, model, options, iniFile);
    if (board->GetTRcDesc() == nullptr) {
        return nullptr;
    }
    return board;
}

void TestTriggerSimBoard::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count,
                                                  bool advancing)
{
    TRcSimBoardKXxxx::ReadFromControlRegister(out, address, count, advancing);
    if (plant != nullptr && address == TestTriggerPlant::StatusAddress && count == 1) {
        out[0] = plant->Status(out[0]);
    }
}

void TestTriggerSimBoard::WriteToControlRegister(uint32_t address, uint32_t value)
{
    TRcSimBoardKXxxx::WriteToControlRegister(address, value);
    if (plant != nullptr) {
        plant->Write(address, value);
    }
}
