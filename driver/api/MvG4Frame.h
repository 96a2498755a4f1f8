#pragma once

#include <cstdint>

#include "DDrStatus.h"
#include "GEnInstr.h"
#include "MvDrvFrame.h"
#include "MvDrvG4Layer.h"

// What the IVI-style generator functions share: the translation of driver
// codes into the interface's, of attribute identifiers into driver names
// and of channel names into user channel numbers, and the call frame on a
// generator.
class MvG4Frame
{
public:
    // A translated code: attribute not found, read-only, write-only, an
    // adapted setting and a cut text have codes of the interface's own;
    // every other code passes.
    static int32_t MapStatus(int32_t code);
    // The driver name of an attribute identifier, or null with
    // MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED for one not in the table.
    static int32_t AttributeName(uint32_t identifier, const char** name);
    // The user channel number of a channel name "OUTPUT <n>", written only
    // for an empty name (0) and a generator channel's name. An empty name
    // answers MVG4_ERROR_BADLY_FORMED_SELECTOR, which callers read as the
    // instrument-wide attributes.
    static int32_t ChannelNumber(const GEnInstr& instrument, const char* name, int32_t* channel);

    // The frame on a generator: look-up, lock, family and suspension
    // checks, then the work; the result logger's line last.
    template <typename Work> static int32_t Run(uint32_t handle, Work work)
    {
        return MvDrvFrame::Run<GEnInstr>(handle, work);
    }
    // The same with the work's result translated before it is logged.
    template <typename Work> static int32_t RunMapped(uint32_t handle, Work work)
    {
        return MvDrvFrame::Run<GEnInstr>(handle, [&](const MvDrvG4Instrument& instrument) {
            return DDrStatus(MapStatus(DDrStatus(work(instrument)).GetCode()));
        });
    }
    // Takes the other's code when it is larger as an unsigned number.
    static void RaiseTo(DDrStatus& result, const DDrStatus& other)
    {
        if (static_cast<uint32_t>(other.GetCode()) > static_cast<uint32_t>(result.GetCode())) {
            result = DDrStatus(other.GetCode());
        }
    }
    // A translated status logged and returned outside the frame.
    static int32_t LeaveMapped(int32_t code) { return DDrStatus(MapStatus(code)).DDrLogApi_status(); }
};
