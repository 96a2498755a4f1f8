#include "TestKX823Board.h"

#include <algorithm>

#include "TRcBoardReadPCI.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"

#include "DDrBoardId.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayMap.h"
#include "TRcCalPartList.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetup.h"
#include "TRcTriggerCntrlStd.h"
#include "TestLoadDigitizers.h"
#include "TestMeanCalPart.h"
#include "TestRcBoardConf.h"
#include "TestTdcCalPart.h"
#include "TestTimebaseCntrl.h"
#include "TestTor366DigCntrl.h"
#include "UTlIniFile.h"

TestKX823Board::TestKX823Board(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TestRcBoardSlots<TRcBoardZkbus1>(device, iniFile, geoMap)
{}

TestKX823Board::~TestKX823Board() = default;

DDrBoard* TestKX823Board::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TestKX823Board(device, iniFile, geoMap);
}

DDrStatus TestKX823Board::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                       const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardZkbus1::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 1) {
        return status;
    }
    if (refuseCreation) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    HW_Control* control = GetHW_Control();
    const TRcDesc& desc = GetTRcDesc();
    m_adcMap = std::make_unique<TRcCalAdcMap>(GetParts(), TRcCal::IdBoard_CalAdcGainOffset, *GetCalTimers(),
                                              m_calDesc, desc);
    // The instrument hands each module the user numbers of its first channel
    // and first trigger input: a module joined after others numbers its
    // channels on from theirs.
    for (int32_t channel = 0; channel < desc.GetNbrOfDigChannels(); ++channel) {
        m_chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, this, channel, value1, value2));
        m_channels.push_back(std::make_unique<TRcChannelCntrlJIB368>(GetParts(), GetCalPartList(),
                                                                     *GetCalTimers(), m_calDesc, *m_adcMap,
                                                                     *m_chanDescs.back(), control));
        m_digitizers.push_back(
            std::make_unique<TestTor366DigCntrl>(desc, *m_chanDescs.back(), channel, control));
    }
    m_trigIn = std::make_unique<TRcChanDesc>(desc, desc, this, -1, value1, value2);
    m_trigIn2 = std::make_unique<TRcChanDesc>(desc, desc, this, -2, value1, value2);
    m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc,
                                                     desc, desc, *m_trigIn, *m_trigIn2, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), *GetAttrList(), desc, desc,
                                                  control, GetIniFile(), GetName());
    m_luv = std::make_unique<TRcLUVCntrl>(desc, desc, control);
    m_timebase = std::make_unique<TestTimebaseCntrl>(desc, control, GetIniFile());
    for (const auto& channel : m_channels) {
        channel->AddToLoadLists(control);
    }
    m_trigger->AddToLoadLists(control);
    m_support->AddToLoadLists(control);
    m_luv->AddToLoadLists(control);
    m_timebase->AddToLoadLists(control);
    for (const auto& digitizer : m_digitizers) {
        digitizer->AddToLoadLists(control);
    }
    m_reader = std::make_unique<TRcBoardReadPCI>(&GetDevice(), this, &desc,
                                                 m_digitizers.empty() ? nullptr : m_digitizers.front().get(),
                                                 *GetAttrList(), GetIniFile());
    for (const auto& chanDesc : m_chanDescs) {
        m_meanParts.push_back(std::make_unique<TestMeanCalPart>(*chanDesc));
        m_meanPartList.Add(m_meanParts.back().get());
    }
    m_measures = std::make_unique<TRcCalibratorMeasuresChar>(this, desc);
    return status;
}

void TestKX823Board::SetInstrP(TRcInstr* instrument)
{
    if (m_measures != nullptr && instrument != nullptr) {
        m_measures->SetInstrP(instrument, 1.0);
    }
}

TRcBoardRead* TestKX823Board::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

int32_t TestKX823Board::ReadTDCValue(int32_t segment)
{
    return tdcPlant ? tdcPlant(segment) : TestRcBoardSlots<TRcBoardZkbus1>::ReadTDCValue(segment);
}

DDrStatus TestKX823Board::AcqStop()
{
    ++acqStops;
    return TestRcBoardSlots<TRcBoardZkbus1>::AcqStop();
}

DDrStatus TestKX823Board::AcqRunning(bool* running)
{
    if (!acqRunningPlant) {
        return TestRcBoardSlots<TRcBoardZkbus1>::AcqRunning(running);
    }
    if (running != nullptr) {
        *running = acqRunningPlant();
    }
    return acqRunningStatus;
}

DDrStatus TestKX823Board::TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale,
                                       double value4, MvBandWidthLimit bandwidth, int32_t value6,
                                       int32_t combination1, int32_t combination2, int32_t adc,
                                       double interval, int32_t value11, int32_t value12, int32_t* out,
                                       double* outValue)
{
    constexpr MvCalParam firstTriggerParam = 6;
    constexpr MvCalParam lastTriggerParam = 9;
    constexpr MvCalParam delayParam = 4;
    const bool toDelayMap = m_delayMap != nullptr && kind == delayParam;
    const bool toChannel = calibratesParts && kind >= firstTriggerParam && kind <= lastTriggerParam;
    if (toDelayMap || toChannel) {
        TRcChannelCntrlA* control = GetChannelCntrl(channel.GetIntChanNbr());
        if (m_measures == nullptr || (toChannel && control == nullptr)) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        const TRcChanConf conf = m_measures->GetChanConfCal(channel);
        if (toDelayMap) {
            return m_delayMap->TestCalParam(conf, kind, adc, out);
        }
        // The comparator and the coupling come last, as on the product boards.
        return control->TestCalParam(conf, kind, fullScale, bandwidth, value6, adc, value11, value12, out,
                                     outValue);
    }
    calParamArgs = {kind, fullScale, bandwidth, value6, combination1, combination2, adc, value11, value12};
    calParamReals = {value4, interval};
    *out = 7;
    *outValue = 0.25;
    return DDrStatus(calParamAnswer);
}

DDrStatus TestKX823Board::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA*, bool& changed)
{
    if (calibration) {
        return calibration(flags, changed);
    }
    // Outside an instrument the board has nothing to measure with.
    if (m_measures == nullptr || m_measures->GetInstrP() == nullptr) {
        return DDrStatus();
    }
    const std::string serial = GetSerial();
    TRcCalSeq sequence(m_meanPartList, serial.c_str());
    for (const auto& part : m_meanParts) {
        sequence.AddStep(part->GetId(), TRcCalSeqSetup());
    }
    m_measures->SetReadyForCal();
    const TRcCalStatus status =
        sequence.Execute(flags, *m_measures, *GetCalLogFile(), m_calDesc, 25.0, *GetCalProgress());
    m_measures->SetReadyForAqc(status);
    return status.GetDDrStatus();
}

DDrStatus TestKX823Board::CalSaveToBuffer(TRcCalBinFileBufferOut& buffer)
{
    buffer.PutLong(GetSerialNbr());
    DDrStatus status = m_meanPartList.CalSaveTo(buffer);
    if (calibratesParts && status.GetSeverity() < 2) {
        status.KeepWorse(GetCalPartList().CalSaveTo(buffer));
    }
    return status;
}

DDrStatus TestKX823Board::CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus status = buffer.Get_s32(&m_loadedCalSerial);
    if (status.GetSeverity() < 2) {
        status.KeepWorse(m_meanPartList.CalLoadFrom(buffer));
    }
    if (afterMeansLoaded) {
        afterMeansLoaded();
    }
    if (calibratesParts && status.GetSeverity() < 2) {
        status.KeepWorse(GetCalPartList().CalLoadFrom(buffer));
    }
    return status;
}

// The simulated module serves its samples whenever they are read and ends
// every acquisition at once: a start has nothing to write.
DDrStatus TestKX823Board::LoadFullStart()
{
    return DDrStatus();
}

DDrStatus TestKX823Board::LoadPartialAndStart(const TRcAcqSetup&)
{
    return DDrStatus();
}

TRcCalDelayMap& TestKX823Board::ListDelayMap(TRcCalibratorDelay::CalConstants set)
{
    if (m_delayMap != nullptr) {
        GetCalPartList().Remove(m_delayMap.get());
    }
    m_calDesc.values.delay = set;
    m_delayMap = std::make_unique<TRcCalDelayMap>(*GetAttrList(), GetParts(), TRcCal::IdBoard_CalDelay,
                                                  *GetCalTimers()->Get(TRcCalTimers::TimerDelay), m_calDesc,
                                                  GetTRcDesc());
    GetCalPartList().Add(m_delayMap.get());
    return *m_delayMap;
}

TestTdcCalPart& TestKX823Board::ListTdc(TRcCalibratorTDC::CalConstants set,
                                        TRcCalibratorTDCResynch::CalConstants resyncSet)
{
    RemoveTdc();
    m_tdcPart = std::make_unique<TestTdcCalPart>(
        *GetAttrList(), *GetCalTimers(), DDrBoardId(static_cast<uint32_t>(GetHW_Control()->GetBoardId())),
        GetBoardDesc(), set, resyncSet);
    GetCalPartList().Add(m_tdcPart.get());
    GetCalPartList().Add(&m_tdcPart->GetResyncMap());
    return *m_tdcPart;
}

void TestKX823Board::RemoveTdc()
{
    if (m_tdcPart != nullptr) {
        GetCalPartList().Remove(&m_tdcPart->GetResyncMap());
        GetCalPartList().Remove(m_tdcPart.get());
        m_tdcPart.reset();
    }
}

DDrStatus TestKX823Board::Clean_Child()
{
    RemoveTdc();
    if (m_delayMap != nullptr) {
        GetCalPartList().Remove(m_delayMap.get());
        m_delayMap.reset();
    }
    m_measures.reset();
    m_meanPartList.Clear();
    m_meanParts.clear();
    m_reader.reset();
    m_digitizers.clear();
    m_timebase.reset();
    m_luv.reset();
    m_support.reset();
    m_trigger.reset();
    m_channels.clear();
    m_adcMap.reset();
    m_trigIn2.reset();
    m_trigIn.reset();
    m_chanDescs.clear();
    return TRcBoardZkbus1::Clean_Child();
}

TRcTriggerCntrlA* TestKX823Board::GetTrigCntrl() const
{
    return m_trigger.get();
}

TRcTimebaseCntrlA* TestKX823Board::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcChannelCntrlA* TestKX823Board::GetChannelCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_channels.size()
               ? m_channels[static_cast<size_t>(index)].get()
               : nullptr;
}

TRcDigitizerCntrlA* TestKX823Board::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

DDrStatus TestKX823Board::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                   const TRcBoardDelay* delay, TRcBoard::AfterLoadType* afterLoad)
{
    // The simulated module keeps every segment in exactly its samples, in
    // memory words of one acquisition group: the chips size the segment
    // images of a sequence read by that depth.
    auto* const testConf = dynamic_cast<TestRcBoardConf*>(conf);
    if (testConf != nullptr && setup != nullptr && setup->GetTbSetup() != nullptr) {
        const TRcTbSetup& tb = *setup->GetTbSetup();
        testConf->values.torSegmentDepth =
            static_cast<uint64_t>(std::max(tb.GetMemSamples(UTlVar::Status::Coherent), 0) /
                                  std::max(tb.GetAcqGroup(UTlVar::Status::Coherent), 1));
    }
    return TestLoadDigitizers(*this, setup, conf, settling, delay, afterLoad);
}
