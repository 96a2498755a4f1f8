#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DDrDeviceSim.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

// The requests the failing simulated modules below made and the one to fail,
// shared by every family's so a test can refuse a request of any module.
struct TestFailingDeviceRequests
{
    // The request, counted from 1 from now, that fails; none when 0.
    static inline int64_t requestsToFail = 0;
    // When not empty, only the requests equal to it are counted: a request
    // known by its words fails however many requests come before it.
    static inline std::vector<uint32_t> requestCounted;
    // The failed request first, then those made after it; every request
    // while none is to fail.
    static inline std::vector<std::vector<uint32_t>> requests;
};

// A simulated module whose one request to its device fails, as a module that
// stops answering for a moment: the request changes nothing on the module
// and answers that the device is off. The requests made from the failed one
// on are kept, so a test sees what the call did after it.
template <class Simulated> class TestFailingDeviceSim : public Simulated, public TestFailingDeviceRequests
{
public:
    using Simulated::Simulated;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        return std::make_unique<TestFailingDeviceSim>(logFile, model, options, iniFile);
    }

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        const auto* words = static_cast<const uint32_t*>(in);
        const std::vector<uint32_t> request(words, words + (in == nullptr ? 0 : inLength / 4));
        const bool counted = requestCounted.empty() || request == requestCounted;
        if (requestsToFail > 0 && counted && --requestsToFail == 0) {
            requests.assign(1, request);
            if (returned != nullptr) {
                *returned = 0;
            }
            return DDrStatus(MORVANE_ERROR_IO_DEVICE_OFF);
        }
        requests.push_back(request);
        return Simulated::DeviceIOControl(code, in, inLength, out, outLength, returned);
    }
};
