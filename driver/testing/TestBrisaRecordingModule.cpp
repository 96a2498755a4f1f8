#include "TestBrisaRecordingModule.h"

#include <cstdio>

void TestBrisaRecordingModule::Written(uint32_t address, uint32_t value)
{
    if (record) {
        char line[32];
        std::snprintf(line, sizeof line, "W %04X %08X", address, value);
        writes.emplace_back(line);
    }
    pcimodel::BrisaModule::Written(address, value);
}

std::vector<std::string> TestBrisaRecordingModule::TakeWrites()
{
    std::vector<std::string> taken;
    taken.swap(writes);
    return taken;
}
