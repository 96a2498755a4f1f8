#pragma once

#include "DDrIODriver.h"

#include <array>
#include <cstdint>
#include <memory>

class DDrIOCctLibrary;
class DDrIORWDevice;
struct DDrVDID;

// The Cct VME back end: its library lists its modules' resources itself.
// The I/O interface makes it but never asks it to search, and its library
// is never valid on this platform.
class DDrIOCctDriver : public DDrIODriver
{
public:
    static constexpr int32_t MaxRecords = 16;

    DDrIOCctDriver();
    ~DDrIOCctDriver() override;

    DDrStatus LoadLibrary();
    DDrStatus UnloadLibrary();
    DDrStatus FindIODevices(int32_t count, const DDrVDID* ids, int32_t* found,
                            std::array<std::unique_ptr<DDrIORWDevice>, RecordedDevices>& devices);

private:
    std::unique_ptr<DDrIOCctLibrary> m_library;
};
