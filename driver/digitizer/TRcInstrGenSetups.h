#pragma once

#include "UTlSetupBase.h"

#include <cstdint>
#include <functional>
#include <memory>

class DDrStatus;
class GEnChannelSetup;
class GEnTimebaseSetup;
class TRcAcqSetup;
class TRcBoard;
class TRcTbSetup;
class UTlAttrList;

// The generator setups of one instrument setup: the generator timebase
// setup when the master module is a generator, and one setup per generator
// channel of every module. The generator subsystem provides them by
// installing a factory at load; without one no module gets generator
// setups. The factory is given the instrument setup's acquisition setup and
// digitizer timebase setup (null without one), which the generator
// timebase adapts to its FPGA modes.
class TRcInstrGenSetups
{
public:
    using Factory = std::function<std::unique_ptr<TRcInstrGenSetups>(
        UTlAttrList& attrList, TRcBoard* const* boards, uint32_t nbrBoards, uint32_t masterIndex,
        TRcAcqSetup& acqSetup, TRcTbSetup* tbSetup, const UTlSetupBase::Visibility& visibility)>;

    TRcInstrGenSetups() = default;
    TRcInstrGenSetups(const TRcInstrGenSetups&) = delete;
    TRcInstrGenSetups& operator=(const TRcInstrGenSetups&) = delete;
    virtual ~TRcInstrGenSetups();

    // The factory every new instrument setup asks; an empty one removes it.
    static void SetFactory(Factory factory);
    static const Factory& GetFactory();

    virtual DDrStatus UpdateTimebase() = 0;
    // The generator channel setups of one module.
    virtual DDrStatus UpdateModule(uint32_t module) = 0;
    virtual void SaveSetup() = 0;
    virtual void BackAnnotate() = 0;
    virtual void Copy(const TRcInstrGenSetups& other) = 0;
    // Brings a module's channel setups into the other's state.
    virtual void CopyChannels(const TRcInstrGenSetups& other, uint32_t module) = 0;
    virtual GEnChannelSetup* GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const = 0;
    virtual GEnTimebaseSetup* GetGEnTimebaseSetup() const = 0;
};
