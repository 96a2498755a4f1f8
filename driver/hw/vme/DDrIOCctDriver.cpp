#include "DDrIOCctDriver.h"

#include "DDrIOCctDevice.h"
#include "DDrIOCctLibrary.h"
#include "DDrIOVmeResources.h"

#include <algorithm>

DDrIOCctDriver::DDrIOCctDriver() = default;

DDrIOCctDriver::~DDrIOCctDriver()
{
    UnloadLibrary();
}

DDrStatus DDrIOCctDriver::LoadLibrary()
{
    if (m_library == nullptr) {
        m_library = std::make_unique<DDrIOCctLibrary>();
    }
    return DDrStatus();
}

DDrStatus DDrIOCctDriver::UnloadLibrary()
{
    m_library.reset();
    return DDrStatus();
}

DDrStatus DDrIOCctDriver::FindIODevices(int32_t count, const DDrVDID* ids, int32_t* found,
                                        std::array<std::unique_ptr<DDrIORWDevice>, RecordedDevices>& devices)
{
    LoadLibrary();
    int32_t records = 0;
    if (m_library->IsValid()) {
        std::array<DDrIOVmeResources, MaxRecords> resources{};
        m_library->FindDevices(count, ids, &records, resources.data());
        records = std::clamp(records, 0, MaxRecords);
        for (int32_t i = 0; i < records; ++i) {
            devices[i] = std::make_unique<DDrIOCctDevice>(i, resources[i], m_library.get(), resources[i].bus,
                                                          static_cast<int32_t>(resources[i].slot) + 16);
        }
    }
    if (found != nullptr) {
        *found = records;
    }
    return DDrStatus();
}
