#pragma once

#include "UTlAttrCoherentDouble.h"

#include <cstdint>

class DDrStatus;
class UTlAttrList;

// The percentage done of a long operation over devices, families of work on
// each device and steps of each family, published as a read-only real
// attribute that clients poll or watch with a callback: -1 while hidden,
// else 0 to 100. The counters belong to the thread that runs the operation.
class DDrProgress
{
public:
    explicit DDrProgress(const char* alias);
    DDrProgress(const DDrProgress&) = delete;
    DDrProgress& operator=(const DDrProgress&) = delete;
    virtual ~DDrProgress();

    void InitDevice(uint32_t devices);
    void InitFamily(uint32_t families);
    void InitStep(uint32_t steps);
    DDrStatus NextDevice();
    DDrStatus NextFamily();
    DDrStatus NextStep();
    DDrStatus SetStep(uint32_t step);
    DDrStatus CompletedSteps();
    DDrStatus Calculate();
    DDrStatus Hide();
    DDrStatus Show();

    void AddAttribute(UTlAttrList& list);
    void RemoveAttribute(UTlAttrList& list);

private:
    DDrStatus SetProgress(double percent);

    UTlAttrCoherentDouble m_progress;
    uint32_t m_devices = 0;
    uint32_t m_deviceIndex = 0;
    uint32_t m_families = 0;
    uint32_t m_familyIndex = 0;
    uint32_t m_steps = 0;
    uint32_t m_stepIndex = 0;
};
