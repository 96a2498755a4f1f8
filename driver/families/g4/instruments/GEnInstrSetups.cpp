#include "GEnInstrSetups.h"

#include "DDrStatus.h"
#include "GEnBoard.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnDesc.h"
#include "GEnTimebaseSetup.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"

#include <algorithm>

GEnInstrSetups::GEnInstrSetups(const UTlSetupBase::Visibility& visibility) : m_visibility(visibility) {}

GEnInstrSetups::~GEnInstrSetups()
{
    // A descriptor another setup was entered in since keeps that one.
    const bool user = m_visibility.GetLevel() == UTlSetupBase::Visibility::Publish;
    for (const auto& [descriptor, setup] : m_entered) {
        if ((user ? descriptor->GetGenSetupUserP() : descriptor->GetGenSetupCalP()) == setup) {
            descriptor->SetGenSetupP(nullptr, m_visibility);
        }
    }
}

std::unique_ptr<TRcInstrGenSetups> GEnInstrSetups::Make(UTlAttrList& attrList, TRcBoard* const* boards,
                                                        uint32_t nbrBoards, uint32_t masterIndex,
                                                        TRcAcqSetup& acqSetup, TRcTbSetup* tbSetup,
                                                        const UTlSetupBase::Visibility& visibility)
{
    std::unique_ptr<GEnInstrSetups> setups(new GEnInstrSetups(visibility));
    if (masterIndex < nbrBoards) {
        if (const auto* master = dynamic_cast<const GEnBoard*>(boards[masterIndex]); master != nullptr) {
            const GEnDesc& desc = master->GetGEnDesc();
            setups->m_timebase = std::make_unique<GEnTimebaseSetup>(
                &attrList, desc.GetGenMuxFactor(), desc.GetGenMemory(), &acqSetup, tbSetup, visibility);
        }
    }
    bool any = setups->m_timebase != nullptr;
    setups->m_channels.resize(nbrBoards);
    for (uint32_t module = 0; module < nbrBoards; ++module) {
        auto* board = dynamic_cast<GEnBoard*>(boards[module]);
        if (board == nullptr) {
            continue;
        }
        // The room is taken first: a setup enters its descriptor as it is
        // made, and one made is held at once, so that a making that runs out
        // of memory takes every entered setup back.
        const auto channels = static_cast<size_t>(std::max(board->GetNbrOfGenChannels(), 0));
        setups->m_channels[module].reserve(channels);
        setups->m_entered.reserve(setups->m_entered.size() + channels);
        for (size_t channel = 0; channel < channels; ++channel) {
            GEnChannelCntrl* cntrl = board->GetChannelControl(static_cast<int32_t>(channel));
            setups->m_channels[module].emplace_back(
                TRcChannelCntrlA::GetNewGenSetup(attrList, cntrl, visibility));
            GEnChannelSetup* setup = setups->m_channels[module].back().get();
            if (setup != nullptr) {
                setups->m_entered.emplace_back(&cntrl->GetChanDesc(), setup);
                setup->SetTimebaseSetup(setups->m_timebase.get());
                any = true;
            }
        }
    }
    if (!any) {
        return nullptr;
    }
    return setups;
}

DDrStatus GEnInstrSetups::UpdateTimebase()
{
    return m_timebase != nullptr ? m_timebase->Update() : DDrStatus();
}

DDrStatus GEnInstrSetups::UpdateModule(uint32_t module)
{
    DDrStatus status;
    if (module < m_channels.size()) {
        for (const auto& channel : m_channels[module]) {
            if (channel != nullptr) {
                status.KeepWorse(channel->Update());
            }
        }
    }
    return status;
}

void GEnInstrSetups::SaveSetup()
{
    if (m_timebase != nullptr) {
        m_timebase->SaveSetup();
    }
    for (const auto& module : m_channels) {
        for (const auto& channel : module) {
            if (channel != nullptr) {
                channel->SaveSetup();
            }
        }
    }
}

void GEnInstrSetups::BackAnnotate()
{
    if (m_timebase != nullptr) {
        m_timebase->BackAnnotate();
    }
    for (const auto& module : m_channels) {
        for (const auto& channel : module) {
            if (channel != nullptr) {
                channel->BackAnnotate();
            }
        }
    }
}

void GEnInstrSetups::Copy(const TRcInstrGenSetups& other)
{
    if (m_timebase != nullptr && other.GetGEnTimebaseSetup() != nullptr) {
        m_timebase->Copy(*other.GetGEnTimebaseSetup());
    }
    for (uint32_t module = 0; module < m_channels.size(); ++module) {
        CopyChannels(other, module);
    }
}

void GEnInstrSetups::CopyChannels(const TRcInstrGenSetups& other, uint32_t module)
{
    if (module >= m_channels.size()) {
        return;
    }
    for (size_t channel = 0; channel < m_channels[module].size(); ++channel) {
        const GEnChannelSetup* source =
            other.GetSetupOfGEnChannel_IntNb(module, static_cast<int32_t>(channel));
        if (m_channels[module][channel] != nullptr && source != nullptr) {
            m_channels[module][channel]->Copy(*source);
        }
    }
}

GEnChannelSetup* GEnInstrSetups::GetSetupOfGEnChannel_IntNb(uint32_t module, int32_t channel) const
{
    if (module >= m_channels.size() || channel < 0 ||
        static_cast<size_t>(channel) >= m_channels[module].size()) {
        return nullptr;
    }
    return m_channels[module][static_cast<size_t>(channel)].get();
}
