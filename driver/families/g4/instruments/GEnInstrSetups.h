#pragma once

#include "TRcInstrGenSetups.h"
#include "UTlSetupBase.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TRcBoard;
class TRcChanDesc;

// The generator setups of one instrument setup: the generator timebase when
// the master module carries a generator descriptor, and a channel setup for
// every generator channel of every generator module, made through the
// module's channel control so that the channel's descriptor finds it. The
// timebase moves the acquisition into its repeat mode for the FPGA repeat
// generation, and back.
class GEnInstrSetups : public TRcInstrGenSetups
{
public:
    // Null when no module generates.
    static std::unique_ptr<TRcInstrGenSetups> Make(UTlAttrList& attrList, TRcBoard* const* boards,
                                                   uint32_t nbrBoards, uint32_t masterIndex,
                                                   TRcAcqSetup& acqSetup, TRcTbSetup* tbSetup,
                                                   const UTlSetupBase::Visibility& visibility);
    ~GEnInstrSetups() override;

    DDrStatus UpdateTimebase() override;
    DDrStatus UpdateModule(uint32_t module) override;
    void SaveSetup() override;
    void BackAnnotate() override;
    void Copy(const TRcInstrGenSetups& other) override;
    void CopyChannels(const TRcInstrGenSetups& other, uint32_t module) override;
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const override;
    GEnTimebaseSetup* GetGEnTimebaseSetup() const override { return m_timebase.get(); }

private:
    explicit GEnInstrSetups(const UTlSetupBase::Visibility& visibility);

    UTlSetupBase::Visibility m_visibility;
    std::unique_ptr<GEnTimebaseSetup> m_timebase;
    // Per module, per internal generator channel.
    std::vector<std::vector<std::unique_ptr<GEnChannelSetup>>> m_channels;
    // The descriptors the channel setups were entered in, which forget them
    // when they go.
    std::vector<std::pair<TRcChanDesc*, const GEnChannelSetup*>> m_entered;
};
