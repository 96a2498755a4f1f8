#include "DDrIOKMoDriverT.h"

#include "DDrIOCtl.h"
#include "DDrIODeviceSink.h"
#include "DDrIOKMoLinuxLibrary.h"
#include "DDrIOLogSink.h"
#include "DDrIOSpy.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

template <class Library>
DDrIOKMoDriverT<Library>::DDrIOKMoDriverT(DDrIOLogSink* log)
    : m_library(std::make_unique<Library>()), m_log(log)
{
    for (std::atomic<int32_t>& descriptor : m_descriptors) {
        descriptor.store(-1);
    }
}

template <class Library>
DDrIOKMoDriverT<Library>::DDrIOKMoDriverT(DDrIOPort& port, DDrIOLogSink* log)
    : m_library(std::make_unique<Library>(port)), m_log(log)
{
    for (std::atomic<int32_t>& descriptor : m_descriptors) {
        descriptor.store(-1);
    }
}

template <class Library> DDrIOKMoDriverT<Library>::~DDrIOKMoDriverT() = default;

template <class Library> bool DDrIOKMoDriverT<Library>::IsPciDeviceName(const std::string& name)
{
    if (name.find("morvnPCI") != std::string::npos) {
        return true;
    }
    if (name.find("morvn") != std::string::npos) {
        for (uint32_t device : {0x0000u, 0x0001u}) {
            char identity[16];
            std::snprintf(identity, sizeof identity, "%04x%04x", DDrIOCtl::VendorId, device);
            if (name.find(identity) != std::string::npos) {
                return true;
            }
        }
    }
    for (const char* windowsForm : {"dev_0000", "dev_0001", "dev_9054", "dev_9080"}) {
        if (name.find(windowsForm) != std::string::npos) {
            return true;
        }
    }
    return false;
}

template <class Library> DDrStatus DDrIOKMoDriverT<Library>::FindDevices(int32_t, DDrIODeviceSink& sink)
{
    std::vector<std::string> names;
    int32_t count = 0;
    DDrStatus status = m_library->FindDevices(MaxDevices, names, count);
    m_nbrDevices = std::min<int32_t>(count, MaxDevices);
    for (int32_t i = 0; i < m_nbrDevices; ++i) {
        m_names[i] = names[i];
        if (i < RecordedDevices) {
            m_deviceNumbers[i] = i;
        }
        const int32_t bus = IsPciDeviceName(names[i]) ? DDrIODeviceSink::BusPCI : DDrIODeviceSink::BusPCIe;
        status.KeepWorse(sink.AddFoundDevice(*this, i, names[i], bus));
    }
    return status;
}

template <class Library> DDrStatus DDrIOKMoDriverT<Library>::OpenDevice(int32_t index)
{
    if (!InRange(index)) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    if (m_descriptors[index] != -1) {
        return MORVANE_ERROR_DEVICE_ALREADY_OPEN;
    }
    int32_t descriptor = -1;
    DDrStatus status = m_library->OpenDevice(m_names[index], descriptor);
    m_descriptors[index].store(descriptor);
    if (descriptor == -1 &&
        static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(MORVANE_ERROR_DEVICE_ALREADY_OPEN)) {
        status = DDrStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    }
    return status;
}

template <class Library> DDrStatus DDrIOKMoDriverT<Library>::CloseDevice(int32_t index)
{
    if (!InRange(index)) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    if (m_descriptors[index] == -1) {
        return DDrStatus();
    }
    // The system releases the descriptor even when its close fails (a signal,
    // an I/O error): kept, its number would later reach, or close again, a
    // file another thread has opened under it meanwhile.
    return m_library->CloseDevice(m_descriptors[index].exchange(-1));
}

template <class Library> bool DDrIOKMoDriverT<Library>::IsOpen(int32_t index) const
{
    return InRange(index) && m_descriptors[index] != -1;
}

template <class Library>
DDrStatus DDrIOKMoDriverT<Library>::DeviceControl(int32_t index, uint32_t code, const void* in,
                                                  uint32_t inLength, void* out, uint32_t outLength,
                                                  uint32_t* returned)
{
    if (!IsOpen(index)) {
        return MORVANE_ERROR_INVALID_HANDLE;
    }
    uint32_t bytes = 0;
    const DDrStatus status =
        m_library->DeviceControl(m_descriptors[index], code, in, inLength, out, outLength, &bytes);
    if (m_log != nullptr && m_log->IsIOCtrlLogEnabled()) {
        // Only the words the kernel placed are the module's: a request it
        // ended part-way leaves the rest of the output as the caller had it.
        DDrIOSpy(static_cast<int32_t>(code + ((static_cast<uint32_t>(index) & 0xFFF) << 16)),
                 static_cast<const int32_t*>(in), inLength, static_cast<const int32_t*>(out),
                 out != nullptr ? std::min(bytes, outLength) : 0);
    }
    if (returned != nullptr) {
        *returned = bytes;
    }
    return status;
}

template class DDrIOKMoDriverT<DDrIOKMoLinuxLibrary>;
