#include "TestRcSetups.h"

#include <algorithm>

#include "TRcChanDesc.h"
#include "DDrBoardId.h"
#include "TRcDesc.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"

namespace {

constexpr UTlSetupBase::Visibility TestSetupsPublish = UTlSetupBase::Visibility::Publish;

} // namespace

TestTriggerSource::TestTriggerSource(const TRcChanDesc& chanDesc)
    : TRcTriggerSource(ownList, chanDesc, DDrBoardId(0), wideDesc, TrgTypeExternal,
                       UTlSetupBase::Visibility::Private, nullptr)
{
    m_couplingAvailable.fill(true);
    m_impedanceAvailable.fill(true);
    m_slopeAvailable.fill(true);
    m_tvStdAvailable.fill(true);
    m_tvFieldAvailable.fill(true);
    TRcTriggerSource::m_trigCoupling.SetAvailable(m_couplingAvailable.data(), nullptr, true);
    TRcTriggerSource::m_trigImpedance.SetAvailable(m_impedanceAvailable.data(), nullptr, true);
    TRcTriggerSource::m_trigSlope.SetAvailable(m_slopeAvailable.data(), nullptr, true);
    TRcTriggerSource::m_trigTVstd.SetAvailable(m_tvStdAvailable.data(), nullptr, true);
    TRcTriggerSource::m_trigTVfield.SetAvailable(m_tvFieldAvailable.data(), nullptr, true);
    TRcTriggerSource::m_trigHysteresis.SetLimits(0, INT32_MAX);
    TRcTriggerSource::m_trigTVline.SetLimits(0, INT32_MAX);
    SetLevelRange(1e9);
    m_hasBothImpedances = false;
    m_isTvCapable = false;
    SetEnabled(false);
}

void TestTriggerSource::SetEnabled(bool on)
{
    TRcTriggerSource::SetEnabled(on);
    m_trigEnabled.Update();
}

TestTriggerSetup::TestTriggerSetup(uint32_t nbrBoards)
    : TRcTriggerSetup(ownList, nbrBoards, 0, wideDesc, nullptr, UTlSetupBase::Visibility::Private)
{}

TestTriggerSource& TestTriggerSetup::AddInternal(uint32_t board, const TRcChanDesc& chanDesc)
{
    return static_cast<TestTriggerSource&>(
        AddSource(board, std::make_unique<TestTriggerSource>(chanDesc), true));
}

TestTriggerSource& TestTriggerSetup::AddExternal(uint32_t board, const TRcChanDesc& chanDesc)
{
    return static_cast<TestTriggerSource&>(
        AddSource(board, std::make_unique<TestTriggerSource>(chanDesc), false));
}

TestSupportBase::TestSupportBase()
{
    ownDesc.values.hasTrigVeto = true;
    ownDesc.values.controlIOs = 0;
}

TestSupportControlIO::TestSupportControlIO(int32_t index, int32_t kind)
    : TRcSupportControlIO(ownList, index, ownDesc, kind, TestSetupsPublish, false),
      m_signalLong([this](double value) {
          SetSignal(static_cast<int32_t>(value));
          Update();
      }),
      m_signal([this](double volts) {
          TRcSupportControlIO::m_signal->Set(volts, UTlAttrA::Consistency::UpdateAttribute);
      }),
      m_qual1([this](double value) {
          SetQual1(static_cast<int32_t>(value));
          Update();
      }),
      m_qual2([this](double value) {
          SetQual2(value);
          Update();
      })
{}

TestSupportSetup::TestSupportSetup() : TRcSupportSetup(ownList, ownDesc, ownDesc, TestSetupsPublish, false)
{
    m_odlAvailable.fill(true);
    TRcSupportSetup::m_odlTxBitRate.SetAvailable(m_odlAvailable.data(), nullptr, true);
}

TestSupportControlIO& TestSupportSetup::AddControlIO(int32_t index, int32_t kind)
{
    auto& slot = m_controlIOs.at(static_cast<size_t>(index));
    slot = std::make_unique<TestSupportControlIO>(index, kind);
    return static_cast<TestSupportControlIO&>(*slot);
}

TestFCounterSetup::TestFCounterSetup()
    : TRcFCounterSetup(ownList, ownDesc, nullptr, DDrBoardId(0), UTlSetupBase::Visibility::Private)
{}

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
        auto& setups = m_channelSetups[0];
        setups.resize(std::max(setups.size(), static_cast<size_t>(channel) + 1));
        setups[static_cast<size_t>(channel)] = channels.back().get();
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
