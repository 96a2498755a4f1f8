#pragma once

#include "IS_IdentityBase.h"

#include <string>
#include <vector>

// The identity of an oscilloscope, read through the IviScope class driver
// (IS_IviScopeCalls): its place from the host of its resource descriptor,
// its serial number from its logical name, maker, model and channels.
class IS_IdentityIviScope : public IS_IdentityBase
{
public:
    explicit IS_IdentityIviScope(uint32_t session);

    void Update() override;

    // A session, a bus and a slot, and a model the driver supports.
    bool IsComplete() const;
    bool IsSupportedModel() const;

    const std::vector<std::string>& ChannelNames() const { return m_channelNames; }
    // The driver's index of each kept name: names that are no channel
    // ("EXT") are left out, so a channel's number may be below its index.
    const std::vector<int32_t>& ChannelIndexes() const { return m_channelIndexes; }
    const std::vector<std::string>& CoercedChannelNames() const { return m_coercedChannelNames; }

private:
    // Each gives the status of its last call; a failure ends the update.
    int32_t ReadPlace();
    int32_t ReadChannels();

    std::vector<std::string> m_channelNames;
    std::vector<int32_t> m_channelIndexes;
    std::vector<std::string> m_coercedChannelNames;
};
