#include "DDrIOLibrary.h"

#include "MvStatusCodes.h"

bool DDrIOLibrary::IsValid() const
{
    return false;
}

int32_t DDrIOLibrary::FindDevices(int32_t /*count*/, const DDrVDID* /*ids*/, int32_t* found,
                                  DDrIOVmeResources* /*records*/)
{
    if (found != nullptr) {
        *found = 0;
    }
    return VI_SUCCESS;
}

int32_t DDrIOLibrary::ReadConfig32(int32_t /*select*/, uint32_t /*offset*/, uint32_t* /*value*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::WriteConfig32(int32_t /*select*/, uint32_t /*offset*/, uint32_t /*value*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::ReadCrcsr32(int32_t /*slot*/, uint32_t /*offset*/, uint32_t* /*value*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::WriteCrcsr32(int32_t /*slot*/, uint32_t /*offset*/, uint32_t /*value*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::MmapCrcsr(int32_t /*slot*/, uint8_t** /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::UnmapCrcsr(uint8_t* /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::MmapConfig(int32_t /*select*/, uint8_t** /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::UnmapConfig(uint8_t* /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::MmapDevice(uint32_t /*address*/, uint32_t /*length*/, uint8_t** /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DDrIOLibrary::UnmapDevice(uint8_t* /*window*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

uint32_t DDrIOLibrary::Load32(const uint8_t* /*address*/)
{
    return 0xFFFFFFFF;
}

void DDrIOLibrary::Store32(uint8_t* /*address*/, uint32_t /*value*/) {}
