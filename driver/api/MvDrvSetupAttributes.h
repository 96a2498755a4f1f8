#pragma once

#include <cstdint>

#include "DDrStatus.h"

class DDrInstr;
class UTlAttrList;

// The attributes of one channel's setup reached by name in an attribute
// list (channel 0 for the instrument-wide setups), for the functions that
// store requests and read the coherent values back.
class MvDrvSetupAttributes
{
public:
    MvDrvSetupAttributes(const UTlAttrList& list, int32_t channel) : m_list(list), m_channel(channel) {}

    // Stores a request without making the setup coherent; the store's
    // status is not reported, the read-back after Update tells.
    void Store(const char* name, int32_t value) const;
    void Store(const char* name, double value) const;
    // The coherent value (0 for a name the setup does not have).
    int32_t Long(const char* name) const;
    double Real(const char* name) const;

    // The integers differ, or the reals by more than 1e-15.
    static bool Differs(int32_t coherent, int32_t request) { return coherent != request; }
    static bool Differs(double coherent, double request);

    // Runs the instrument's Update once after the stores (its errors kept,
    // its warnings dropped), then asks whether a coherent value differs from
    // its request: the adaptation warning when one does.
    template <typename Adapted> static DDrStatus UpdateAndReadBack(DDrInstr& instrument, Adapted adapted)
    {
        DDrStatus status;
        UpdateKeepingErrors(instrument, status);
        if (adapted()) {
            KeepAdapted(status);
        }
        return status;
    }

private:
    static void UpdateKeepingErrors(DDrInstr& instrument, DDrStatus& status);
    static void KeepAdapted(DDrStatus& status);

    const UTlAttrList& m_list;
    int32_t m_channel;
};
