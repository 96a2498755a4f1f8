#pragma once

#include "DDrIODeviceSink.h"

#include <vector>

// Records the devices a driver finds in place of the I/O interface.
class TestDeviceSink : public DDrIODeviceSink
{
public:
    struct Found
    {
        DDrIODriver* driver;
        int32_t index;
        std::string name;
        int32_t busType;
    };

    std::vector<Found> found;
    // The answer to every registration.
    DDrStatus answer;

    DDrStatus AddFoundDevice(DDrIODriver& driver, int32_t index, const std::string& name,
                             int32_t busType) override
    {
        found.push_back(Found{&driver, index, name, busType});
        return answer;
    }
};
