#include "TestRcSetups.h"

#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"

namespace {

constexpr UTlSetupBase::Visibility TestSetupsPublish = UTlSetupBase::Visibility::Publish;

} // namespace

void TestTriggerSource::SetEnabled(bool on)
{
    m_trigEnabled = on ? 1 : 0;
    m_onlyOn = on;
    m_requestedOn = on;
}

TestTriggerSource& TestTriggerSetup::Own(const TRcChanDesc& chanDesc)
{
    m_sources.push_back(std::make_unique<TestTriggerSource>(chanDesc));
    m_sourcesByUserNbr[chanDesc.GetUserChanNbr()] = m_sources.back().get();
    return *m_sources.back();
}

TestTriggerSource& TestTriggerSetup::AddInternal(uint32_t board, const TRcChanDesc& chanDesc)
{
    TestTriggerSource& source = Own(chanDesc);
    m_intSources.at(board).at(static_cast<size_t>(m_nbrIntSources.at(board)++)) = &source;
    return source;
}

TestTriggerSource& TestTriggerSetup::AddExternal(uint32_t board, const TRcChanDesc& chanDesc)
{
    TestTriggerSource& source = Own(chanDesc);
    m_extSources.at(board).at(static_cast<size_t>(m_nbrExtSources.at(board)++)) = &source;
    return source;
}

TestSupportControlIO& TestSupportSetup::AddControlIO(int32_t index, int32_t kind)
{
    auto& slot = m_controlIOs.at(static_cast<size_t>(index));
    slot = std::make_unique<TestSupportControlIO>(kind);
    return static_cast<TestSupportControlIO&>(*slot);
}

TestRcInstrSetup::TestRcInstrSetup(UTlAttrList& attrList, const TRcDesc& desc, bool fineTimebase)
    : list(attrList), conf(attrList), acq(attrList, desc, true, false, TestSetupsPublish),
      luv(attrList, desc, TestSetupsPublish, true), zkbus(attrList, desc, 0, TestSetupsPublish)
{
    if (fineTimebase) {
        tb = std::make_unique<TRcTbSetupFine>(attrList, desc, desc, desc, desc, luv, &conf, zkbus, acq,
                                              TestSetupsPublish, true);
    } else {
        tb = std::make_unique<TRcTbSetupDiscrete>(attrList, desc, desc, desc, desc, luv, &conf, zkbus, acq,
                                                  TestSetupsPublish, true);
    }
    m_nbrBoards = 1;
    m_acqSetup = &acq;
    m_luvSetup = &luv;
    m_tbSetup = tb.get();
    m_trigSetup = &trigger;
    m_supportSetups[0] = &support;
    m_zkbusSetups[0] = &zkbus;
}

TestRcInstrSetup::~TestRcInstrSetup() = default;

TRcChannelSetup& TestRcInstrSetup::AddChannel(const TRcChanDesc& chanDesc)
{
    channels.push_back(std::make_unique<TRcChannelSetup>(list, chanDesc, TestSetupsPublish));
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (channel < 0) {
        m_trigInputSetups[0] = channels.back().get();
    } else {
        m_channelSetups[0].at(static_cast<size_t>(channel)) = channels.back().get();
    }
    return *channels.back();
}

DDrStatus TestRcInstrSetup::Update()
{
    DDrStatus status;
    for (const auto& channel : channels) {
        status.KeepWorse(channel->Update());
    }
    zkbus.Update();
    status.KeepWorse(acq.Update(false));
    luv.SetStartStop(tb->GetClockState(UTlVar::Status::Requested) == MvCkExtStartStop);
    status.KeepWorse(luv.Update());
    status.KeepWorse(tb->Update(false));
    return status;
}
