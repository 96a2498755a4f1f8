#pragma once

#include "BrisaModule.h"

#include <cstdint>
#include <string>
#include <vector>

// The modelled Brisa module that also writes down every register write it
// takes, as "W 0300 00400000", while it records.
class TestBrisaRecordingModule : public pcimodel::BrisaModule
{
public:
    void Written(uint32_t address, uint32_t value) override;
    // The writes so far, which start again empty.
    std::vector<std::string> TakeWrites();

    bool record = true;
    std::vector<std::string> writes;
};
