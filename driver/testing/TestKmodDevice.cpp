#include "TestKmodDevice.h"

#include "DDrIOCtl.h"
#include "DDrIODriver.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"

#include <algorithm>

TestKmodDevice::TestKmodDevice(DDrIODriver& driver, int32_t index) : m_driver(driver), m_index(index) {}

DDrStatus TestKmodDevice::Open()
{
    DDrStatus status = m_driver.OpenDevice(m_index);
    if (status.GetSeverity() > 1) {
        return status;
    }
    uint8_t block[DDrIOResources::Bytes] = {};
    uint32_t returned = 0;
    status.KeepWorse(Control(IOCTL_GET_RESOURCES, nullptr, 0, block, sizeof block, &returned));
    m_initState = status.GetSeverity() <= 1 && m_resources.Decode(block, returned) ? 3 : 1;
    return status;
}

DDrStatus TestKmodDevice::Close()
{
    return m_driver.CloseDevice(m_index);
}

DDrStatus TestKmodDevice::Control(uint32_t code, const void* in, uint32_t inLength, void* out,
                                  uint32_t outLength, uint32_t* returned)
{
    return m_driver.DeviceControl(m_index, code, in, inLength, out, outLength, returned);
}

DDrStatus TestKmodDevice::ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes)
{
    const size_t words = 2 + 2 * static_cast<size_t>(list[0]);
    m_block.assign(list, list + words);
    DDrIOWire::ToWire(m_block.data(), m_block.size());
    uint32_t returned = 0;
    const DDrStatus status = Control(IOCTL_READ_WRITE, m_block.data(), static_cast<uint32_t>(4 * words),
                                     results, 4 * list[1], &returned);
    if (results != nullptr) {
        DDrIOWire::FromWire(results, std::min(returned / 4, list[1]));
    }
    if (onListServed) {
        onListServed();
    }
    if (returnedBytes != nullptr) {
        *returnedBytes = returned;
    }
    return status;
}

int32_t TestKmodDevice::Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t)
{
    if (words < 0) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    blockWrites.push_back(BlockWrite{address, std::vector<uint32_t>(buffer, buffer + words)});
    DDrStatus status;
    for (int32_t done = 0; done < words; done += MaxBlockWords) {
        const int32_t chunk = std::min(MaxBlockWords, words - done);
        m_block.assign({address, static_cast<uint32_t>(chunk)});
        m_block.insert(m_block.end(), buffer + done, buffer + done + chunk);
        DDrIOWire::ToWire(m_block.data(), m_block.size());
        status.KeepWorse(Control(IOCTL_WRITE_BLK_FIXED, m_block.data(),
                                 static_cast<uint32_t>(4 * m_block.size()), nullptr, 0, nullptr));
    }
    return status.GetCode();
}
