#include "TestKX823Desc.h"

TestKX823Desc::TestKX823Desc(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

void TestKX823Desc::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                       const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDesc::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    BuildNewFrontend(2, 4);
    BuildNewDigitizer(0, 1);
    BuildNewTimebase(0, 105, 1);
    BuildNewTrigger(externalInputWithSetup ? 3 : 0, 1);
    BuildNewSupport(0);
}

std::unique_ptr<DDrDesc> TestKX823Desc::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TestKX823Desc>(iface, devType);
}
