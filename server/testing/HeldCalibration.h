#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The driver double's calibration held on a latch, for the tests of what a
// machine does with commands given while it calibrates: from the
// construction on, each call of Morvn_calibrateEx counts itself and waits
// until Release. The destructor releases too, so a check that fails does
// not leave a machine's worker waiting: declare it after the machine, whose
// destructor waits for the worker. The waiting calls share the latch, which
// outlives the object for a call that comes late.
class HeldCalibration
{
public:
    HeldCalibration();
    ~HeldCalibration();
    HeldCalibration(const HeldCalibration&) = delete;
    HeldCalibration& operator=(const HeldCalibration&) = delete;

    // The calls that reached the latch.
    int32_t Calls() const;
    void Release();

private:
    struct Latch
    {
        std::atomic<bool> shut{true};
        std::atomic<int32_t> calls{0};
    };
    std::shared_ptr<Latch> m_latch = std::make_shared<Latch>();
};
