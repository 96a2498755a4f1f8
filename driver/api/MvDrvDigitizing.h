#pragma once

#include <cstdint>

#include "MvDrvFrame.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"

// The frame of a digitizer function that needs an instrument able to
// digitize: any other instrument answers the handle's parameter error, as
// a handle that names none does.
class MvDrvDigitizing
{
public:
    template <typename Work>
    static int32_t Run(uint32_t handle, Work work,
                       MvDrvFrame::Suspension suspension = MvDrvFrame::TestSuspension)
    {
        return MvDrvFrame::RunFamily(handle, suspension, Digitizing, work);
    }

    // The timebase of the user setup, null on an instrument without one.
    static TRcTbSetup* UserTimebase(const TRcInstr& digitizer)
    {
        return digitizer.GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    }

private:
    static TRcInstr* Digitizing(DDrInstr& instrument)
    {
        auto* const digitizer = dynamic_cast<TRcInstr*>(&instrument);
        return digitizer != nullptr && digitizer->CanDigitize() ? digitizer : nullptr;
    }
};
