#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DDrDevice;
class HW_Control;
class TRcChannelCntrlA;
class TRcDesc;
class TRcDigitizerCntrlA;
class TRcInstrSetup;
class TRcSupportCntrl;
class TRcTimebaseCntrlA;

// The steps the boards of the second synchronisation bus take alike on
// their parts: the initialisation list, the capabilities, the DMA permission
// and the wait for the end of an acquisition.
class TRcSb2BoardSteps
{
public:
    static constexpr size_t MaxChannels = 8;
    static constexpr uint32_t AcqTimeOutBit = 0x8000;
    static constexpr uint32_t InterruptFailed = 0xFFFFFFFF;

    using Digitizers = std::vector<std::unique_ptr<TRcDigitizerCntrlA>>;
    using Channels = std::array<std::unique_ptr<TRcChannelCntrlA>, MaxChannels>;

    // One list of the timebase's (powered on), the digitizers', the
    // channels' and the support's initialisation, run after the largest
    // settling time; a board may have no timebase.
    static DDrStatus InitBoard(DDrDevice& device, const char* name, const TRcInstrSetup& setup,
                               TRcTimebaseCntrlA* timebase, const Digitizers& digitizers,
                               const Channels& channels, TRcSupportCntrl& support);
    // The device's DMA limit and the digitizers' 64-bit transfers for the
    // interface and bus: not allowed is no DMA at all.
    static void SetDMAPermission(DDrDevice& device, const TRcDesc& desc, const TRcTimebaseCntrlA* timebase,
                                 const Digitizers& digitizers, bool allowed);
    // Reads the module's capabilities ("Capabilities") into the timebase's
    // register; `known` keeps the word of the last read the module answered,
    // all ones before any. The read's status is nobody's concern.
    static void ReadCapabilities(HW_Control& control, TRcTimebaseCntrlA* timebase, uint32_t& known);
    // The wait's own failure, a failed interrupt read or the time-out bit.
    static DDrStatus WaitForAcquisitionEnd(DDrDevice& device, int32_t timeoutMs);
};
