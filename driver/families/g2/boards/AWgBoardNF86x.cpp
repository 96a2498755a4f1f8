#include "AWgBoardNF86x.h"

#include "AWgCalibratorStd.h"
#include "AWgChannelCntrlStd.h"
#include "AWgChannelSetupStd.h"
#include "AWgCommonCntrlStd.h"
#include "AWgDesc.h"
#include "AWgSupportCntrlStd.h"
#include "AWgTimebaseCntrlStd.h"
#include "AWgTimebaseSetupStd.h"
#include "AWgTriggerCntrlStd.h"
#include "AWgTriggerSetupStd.h"
#include "AWgTriggerSource.h"
#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrInstrMutex.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlIniFile.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t MemoryUnitBytes = 16;
constexpr size_t ChunkWords = 1 << 16;
constexpr int32_t TemperatureCoarseStep = 8;
constexpr int32_t TemperatureCoarseEnd = 104;
constexpr int32_t TemperatureFineTries = 9;
constexpr int32_t TemperatureWindowTries = 7;
constexpr int32_t GeneratorVersionItem = 3;
constexpr int32_t CpldVersionItem = 4;

bool IsBoardError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

std::string UpperKey(const char* key)
{
    // The key matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(key, strnlen(key, AWgBoardNF86x::KeyLimit));
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

bool KeyStartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Four 8-bit samples a word, the first in bits 0 to 7.
uint32_t PackBytes(const uint8_t* samples, int64_t first, int64_t count)
{
    if (first + 4 <= count) {
        const uint8_t* four = samples + first;
        return static_cast<uint32_t>(four[0]) | static_cast<uint32_t>(four[1]) << 8 |
               static_cast<uint32_t>(four[2]) << 16 | static_cast<uint32_t>(four[3]) << 24;
    }
    uint32_t word = 0;
    for (int64_t i = 0; first + i < count; ++i) {
        word |= static_cast<uint32_t>(samples[first + i]) << (8 * i);
    }
    return word;
}

// Two 16-bit samples a word, the first in bits 0 to 15.
uint32_t PackShorts(const uint8_t* samples, int64_t first, int64_t count)
{
    uint32_t word = 0;
    for (int64_t i = 0; i < 2 && first + i < count; ++i) {
        uint16_t sample = 0;
        std::memcpy(&sample, samples + 2 * (first + i), sizeof sample);
        word |= static_cast<uint32_t>(sample) << (16 * i);
    }
    return word;
}

// The caller's answer buffer may lie at any byte (a block of bytes it holds
// the answer in), so the answer goes in by its bytes.
template <typename Value> void StoreAnswer(void* result, Value value)
{
    std::memcpy(result, &value, sizeof value);
}

// An operation that loads the module with values of its own leaves the
// setups to load in full at the next start, however it ends: also after an
// exception (an allocation that found no memory) that ended it part-way,
// once it had reached the module.
class SetupDirtiedOnExit
{
public:
    explicit SetupDirtiedOnExit(AWgBoardNF86x& board) : m_board(board) {}
    SetupDirtiedOnExit(const SetupDirtiedOnExit&) = delete;
    SetupDirtiedOnExit& operator=(const SetupDirtiedOnExit&) = delete;
    ~SetupDirtiedOnExit() { m_board.SetDirty(); }

private:
    AWgBoardNF86x& m_board;
};

} // namespace

AWgBoardNF86x::AWgBoardNF86x(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardKX823(device, iniFile, geoMap), m_desc(dynamic_cast<const AWgDesc*>(device.GetDesc()))
{}

AWgBoardNF86x::~AWgBoardNF86x()
{
    CleanGeneratorParts();
}

DDrBoard* AWgBoardNF86x::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new AWgBoardNF86x(device, iniFile, geoMap);
}

void AWgBoardNF86x::CleanGeneratorParts()
{
    m_channelCntrls.clear();
    m_channelSetups.clear();
    m_support.reset();
    m_timebaseCntrl.reset();
    m_timebaseSetup.reset();
    m_triggerCntrl.reset();
    m_triggerSetup.reset();
    m_calibrator.reset();
    m_common.reset();
}

DDrStatus AWgBoardNF86x::Clean_Child()
{
    CleanGeneratorParts();
    return TRcBoardKX823::Clean_Child();
}

DDrStatus AWgBoardNF86x::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    if (m_desc == nullptr || m_desc->Get(AWgDesc::NbrChan) < 1 || m_desc->Get(AWgDesc::NDACsCh) < 1) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    const DDrStatus status = TRcBoardKX823::Create_Child(logFile, progress, role, visibility, value1, value2);
    // Only a fatal status ends the open here: after an error the instrument
    // is still initialised, and that asks the generator section.
    if (status.GetSeverity() > 2) {
        return status;
    }
    HW_Control& control = *GetHW_Control();
    m_calibrator = std::make_unique<AWgCalibratorStd>(*this, GetDevice().GetEepromImage());
    m_common = std::make_unique<AWgCommonCntrlStd>(*m_desc);
    const int32_t channels = m_desc->Get(AWgDesc::NbrChan);
    for (int32_t internal = 0; internal < channels; ++internal) {
        m_channelCntrls.push_back(
            std::make_unique<AWgChannelCntrlStd>(*m_desc, control, *m_calibrator, internal));
        m_channelSetups.push_back(std::make_unique<AWgChannelSetupStd>(*m_desc, internal));
    }
    m_support = std::make_unique<AWgSupportCntrlStd>(*m_desc, control);
    m_timebaseCntrl = std::make_unique<AWgTimebaseCntrlStd>(*m_desc, control);
    m_timebaseSetup = std::make_unique<AWgTimebaseSetupStd>(*m_desc);
    m_triggerCntrl = std::make_unique<AWgTriggerCntrlStd>(*m_desc, control);
    m_triggerSetup = std::make_unique<AWgTriggerSetupStd>(*m_desc);
    for (const auto& cntrl : m_channelCntrls) {
        cntrl->AddToLoadLists(control);
    }
    m_support->AddToLoadLists(control);
    m_triggerCntrl->AddToLoadLists(control);
    m_timebaseCntrl->AddToLoadLists(control);
    // The stamps outlive a rebuild: new parts, whose values never reached
    // the module, must not be taken for the last full load.
    SetDirty();
    return status;
}

DDrStatus AWgBoardNF86x::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    DDrStatus result;
    result.KeepWorse(TRcBoardKX823::Init_Child(setup, flag));
    int32_t devices = 0;
    GetGenInstrumentInfo("LogDevNbr1", &devices);
    if (devices <= 0) {
        return result;
    }
    ConfigLogicDevice("Block1DevAll", nullptr, 1);
    const std::string board = GetName();
    for (int32_t device = 1; device <= devices; ++device) {
        char name[32];
        std::snprintf(name, sizeof name, "Block1Dev%1d", device);
        const std::string file = board + "DefaultFPGA" + std::to_string(device) + ".bit";
        result.KeepWorse(DDrStatus(ConfigLogicDevice(name, file.c_str(), 0).GetCode()));
    }
    return result;
}

int32_t AWgBoardNF86x::GetNbrOfChannels() const
{
    return static_cast<int32_t>(m_channelSetups.size());
}

AWgChannelCntrlStd* AWgBoardNF86x::GetGenChannelCntrl(int32_t internal) const
{
    return internal >= 0 && internal < GetNbrOfChannels()
               ? m_channelCntrls[static_cast<size_t>(internal)].get()
               : nullptr;
}

void AWgBoardNF86x::BackAnnotate()
{
    for (const auto& setup : m_channelSetups) {
        setup->BackAnnotate();
    }
    m_timebaseSetup->BackAnnotate();
    m_triggerSetup->BackAnnotate();
}

void AWgBoardNF86x::SaveSetup()
{
    for (const auto& setup : m_channelSetups) {
        setup->SaveSetup();
    }
    m_timebaseSetup->SaveSetup();
    m_triggerSetup->SaveSetup();
}

DDrStatus AWgBoardNF86x::Update()
{
    for (const auto& setup : m_channelSetups) {
        setup->Update();
    }
    m_timebaseSetup->Update();
    m_triggerSetup->Update();
    SetDirty();
    return DDrStatus();
}

void AWgBoardNF86x::SetDirty()
{
    m_setupStamp.Update();
}

int32_t AWgBoardNF86x::InternalChannel(int32_t userChannel) const
{
    const int32_t channels = GetNbrOfChannels();
    return userChannel >= 1 && userChannel <= channels ? channels - userChannel : channels - 1;
}

AWgChannelSetupA* AWgBoardNF86x::GetSetupOfChannel(int32_t userChannel) const
{
    const int32_t internal = InternalChannel(userChannel);
    return internal >= 0 ? m_channelSetups[static_cast<size_t>(internal)].get() : nullptr;
}

int32_t AWgBoardNF86x::GetNbrDACBits(int32_t userChannel) const
{
    const AWgChannelSetupA* setup = GetSetupOfChannel(userChannel);
    return setup != nullptr ? setup->GetNbrOfBits() : 0;
}

bool AWgBoardNF86x::GenerationRunning()
{
    if (!m_running) {
        return false;
    }
    if (!IsBoardError(DDrStatus(GetHW_Control()->Read("GenStatus")))) {
        m_running = m_timebaseCntrl->IsGenerationRunning();
    }
    return m_running;
}

DDrStatus AWgBoardNF86x::GenPreStart(int32_t& settling)
{
    HW_Control& control = *GetHW_Control();
    settling = 0;
    DDrStatus status;
    if (m_setupStamp.IsOlderThan(m_loadStamp)) {
        for (const auto& cntrl : m_channelCntrls) {
            cntrl->ConfigureForSetupReload();
        }
        m_timebaseCntrl->ConfigureForSetupReload();
        m_timebaseCntrl->SetGenStartBit();
        status = DDrStatus(control.Load("GenReloadSetup"));
    } else {
        m_common->PrepareBoardConf(*m_timebaseSetup);
        std::vector<AWgChannelSetupA*> setups;
        for (size_t internal = 0; internal < m_channelCntrls.size(); ++internal) {
            settling = std::max(settling,
                                m_channelCntrls[internal]->ConfigureForNewSetup(
                                    *m_channelSetups[internal], *m_timebaseSetup, *m_common, *m_calibrator));
            setups.push_back(m_channelSetups[internal].get());
        }
        settling = std::max(settling, m_support->ConfigureForNewSetup(*m_timebaseSetup));
        const DDrStatus sequenced = m_support->GetSequencerStatus();
        settling = std::max(
            settling, m_timebaseCntrl->ConfigureForNewSetup(*m_timebaseSetup, *m_common, *m_triggerSetup));
        settling = std::max(settling,
                            m_triggerCntrl->ConfigureForNewSetup(*m_triggerSetup, *m_common, setups.data()));
        BackAnnotate();
        SaveSetup();
        if (settling == 0) {
            m_timebaseCntrl->SetGenStartBit();
        }
        // A sequencer the module never got would generate with the modes of
        // the setup before: the start goes no further.
        status = IsBoardError(sequenced) ? sequenced : DDrStatus(control.Load("FullSetup"));
        if (!IsBoardError(status)) {
            status.KeepWorse(DDrStatus(control.Load("GenFullSetup")));
        }
        // Only a load that reached the module makes a later start's reload
        // enough: after a failed one the front ends, clocks and modes the
        // reload leaves out would stay as they were.
        if (!IsBoardError(status)) {
            m_loadStamp.Update();
        }
    }
    if (!IsBoardError(status)) {
        m_running = true;
        m_stopped = false;
        ++m_generationsBegun;
    }
    return status;
}

DDrStatus AWgBoardNF86x::GenerationStart()
{
    DDrStatus status;
    if (GenerationRunning()) {
        status = GenerationStop();
        if (IsBoardError(status)) {
            return status;
        }
    }
    int32_t settling = 0;
    status.KeepWorse(GenPreStart(settling));
    if (IsBoardError(status) || settling <= 0) {
        return status;
    }
    GetDevice().SleepAWhile(settling);
    m_timebaseCntrl->SetGenStartBit();
    status.KeepWorse(DDrStatus(GetHW_Control()->Load("GenStart")));
    return status;
}

DDrStatus AWgBoardNF86x::GenerationStop()
{
    if (!GenerationRunning()) {
        return DDrStatus();
    }
    m_timebaseCntrl->SetGenStopBit();
    const DDrStatus status(GetHW_Control()->Load("GenStop"));
    if (!IsBoardError(status)) {
        m_running = false;
        m_stopped = true;
    }
    return status;
}

DDrStatus AWgBoardNF86x::GenerationForceTrigger()
{
    if (!GenerationRunning()) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    m_channelCntrls.front()->ForcedTriggerSet();
    return DDrStatus(GetHW_Control()->Load("GenForcedTrigger"));
}

DDrStatus AWgBoardNF86x::WaitForGenerationEnd(DDrInstrMutex& lock, int32_t timeoutMs)
{
    const int32_t timeout = std::clamp(timeoutMs, 0, MaxWaitMs);
    const uint32_t begun = m_generationsBegun;
    uint32_t word = 0;
    const DDrStatus status = lock.DuringInterruptWait(
        [&] { return GetDevice().WaitForAcquisitionEnd(static_cast<uint32_t>(timeout), &word); });
    if (IsBoardError(status)) {
        return status;
    }
    // Another thread may have started a generation while the lock was
    // given up (a start stops the running one first): the end the wait saw
    // is the earlier generation's, and the new one runs on.
    if ((word & WaitTimeoutBit) == 0 && begun == m_generationsBegun) {
        m_running = false;
    }
    if ((word & WaitOverloadBits) != 0) {
        return MORVANE_ERROR_OVERLOAD;
    }
    if ((word & WaitTimeoutBit) != 0) {
        return MORVANE_ERROR_ACQ_TIMEOUT;
    }
    return DDrStatus();
}

int32_t AWgBoardNF86x::GetNbrGeneratedSegments() const
{
    return m_channelCntrls.front()->ReadNbrGeneratedSegments(m_running, m_stopped);
}

int64_t AWgBoardNF86x::GetSegmentCapacity() const
{
    int64_t groups = 0;
    int64_t samples = 0;
    m_timebaseSetup->RealNbrSamples(m_timebaseSetup->GetNomSamples(), groups, samples);
    return samples;
}

DDrStatus AWgBoardNF86x::WriteWform(int32_t userChannel, int32_t segment, int64_t nbrSamples,
                                    int32_t readType, const void* samples)
{
    if (GenerationRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    const int32_t bits = GetNbrDACBits(userChannel);
    // The caller's 8-bit samples cannot fill the words of a wider DAC.
    if (readType == 0 && bits > 8) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return WriteArray(InternalChannel(userChannel), segment, 0, nbrSamples, bits, samples);
}

DDrStatus AWgBoardNF86x::WriteSequence(int32_t, const std::array<int32_t, 6>&, int32_t, int64_t, const void*)
{
    return GenerationRunning() ? DDrStatus(MORVANE_ERROR_INSTRUMENT_RUNNING) : DDrStatus();
}

DDrStatus AWgBoardNF86x::WriteArray(int32_t channel, int32_t segment, int64_t offset, int64_t nbrSamples,
                                    int32_t bits, const void* samples)
{
    AWgChannelCntrlStd* cntrl = GetGenChannelCntrl(channel);
    if (cntrl == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (segment < 0) {
        return VI_ERROR_PARAMETER3;
    }
    if (offset < 0) {
        return VI_ERROR_PARAMETER4;
    }
    if (nbrSamples < 0) {
        return VI_ERROR_PARAMETER5;
    }
    if (samples == nullptr && nbrSamples > 0) {
        return VI_ERROR_PARAMETER7;
    }
    const bool bytes = bits <= 8;
    const int64_t words = bytes ? (nbrSamples + 3) / 4 : (nbrSamples + 1) / 2;
    const int64_t byteOffset = bytes ? offset : 2 * offset;
    int64_t groups = 0;
    int64_t realSamples = 0;
    m_timebaseSetup->RealNbrSamples(m_timebaseSetup->GetNomSamples(), groups, realSamples);
    const int64_t address = segment * groups + byteOffset / MemoryUnitBytes;
    HW_Control& control = *GetHW_Control();
    // The chip takes the preparation twice; the first call names the port.
    const uint32_t port = cntrl->PrepareForDataWrite(segment, address);
    DDrStatus status = control.XListStatus();
    if (IsBoardError(status)) {
        return status;
    }
    cntrl->PrepareForDataWrite(segment, address);
    status.KeepWorse(control.XListStatus());
    const auto* source = static_cast<const uint8_t*>(samples);
    std::vector<uint32_t> chunk;
    for (int64_t first = 0; first < words && !IsBoardError(status);
         first += static_cast<int64_t>(ChunkWords)) {
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(ChunkWords), words - first);
        chunk.resize(static_cast<size_t>(count));
        for (int64_t word = 0; word < count; ++word) {
            chunk[static_cast<size_t>(word)] = bytes ? PackBytes(source, 4 * (first + word), nbrSamples)
                                                     : PackShorts(source, 2 * (first + word), nbrSamples);
        }
        status.KeepWorse(control.WriteFixedAddress(port, chunk.data(), chunk.size()));
    }
    return status;
}

DDrStatus AWgBoardNF86x::Calibrate(const TRcCalFlags& flags, const DDrInstrOptions& options,
                                   TRcBoardConfA* conf, bool& changed)
{
    if (GenerationRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // The calibration loads the module with its own levels, front ends and
    // clock.
    const SetupDirtiedOnExit dirtied(*this);
    DDrStatus result = TRcBoardKX823::Calibrate(flags, options, conf, changed);
    if (result.GetSeverity() <= 1) {
        result.KeepWorse(DDrStatus(m_calibrator->Calibrate().GetCode()));
    }
    return result;
}

DDrStatus AWgBoardNF86x::Reset()
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus result = opened.GetStatus();
    if (!IsBoardError(result)) {
        // The reset clears what the last full load wrote into the module.
        const SetupDirtiedOnExit dirtied(*this);
        m_timebaseCntrl->ConfigureForReset();
        result.KeepWorse(DDrStatus(GetHW_Control()->Load("GenReset")));
        result.KeepWorse(DDrStatus(GetHW_Control()->Load("GenReset")));
    }
    return result;
}

DDrStatus AWgBoardNF86x::ConfigLogicDevice(const char* device, const char* file, int32_t modifier)
{
    const bool simulated = GetDevice().IsSimulated();
    if (modifier == 1) {
        // A cleared or newly loaded FPGA has lost what the last full load
        // wrote into it (the sequencer): the next start must load in full.
        SetDirty();
        return m_support->ConfigLogicDevice(device, file, 1, simulated);
    }
    std::string path = file != nullptr ? file : "";
    if (UTlFile::FileExist(path) != VI_SUCCESS) {
        path = GetIniFile().GetValue("FPGAPATH=") + "/" + path;
    }
    if (UTlFile::FileExist(path) != VI_SUCCESS) {
        UTlFile::RecordMissingFile(path);
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    SetDirty();
    return m_support->ConfigLogicDevice(device, path.c_str(), modifier, simulated);
}

DDrStatus AWgBoardNF86x::LogicDeviceIO(const char* device, int32_t reg, int32_t nbrValues, int32_t* values,
                                       int32_t readWrite, int32_t flags, bool internal)
{
    return m_support->LogicDeviceIO(device, reg, nbrValues, values, readWrite, flags, internal);
}

DDrStatus AWgBoardNF86x::SetTemperatureThreshold(double threshold)
{
    uint32_t word = 0;
    return LoadThresholdAndReadStatus(threshold, word);
}

// A threshold the module never got is not set, whatever the status read
// after it answers: the load's error is the answer. The simulated interrupt
// status writes nothing: the word starts at 0.
DDrStatus AWgBoardNF86x::LoadThresholdAndReadStatus(double threshold, uint32_t& word)
{
    word = 0;
    m_support->SetTemperatureThreshold(threshold);
    const DDrStatus loaded(GetHW_Control()->Load("GenTemperature"));
    if (IsBoardError(loaded)) {
        return loaded;
    }
    GetDevice().SleepAWhile(TemperatureSettling);
    return GetDevice().InterruptStatus(&word);
}

// A threshold the module never got, or a status it never answered, tells
// nothing of the temperature: its error ends the search.
DDrStatus AWgBoardNF86x::ReadTemperatureAbove(int32_t threshold, uint32_t bit, bool& above)
{
    uint32_t word = 0;
    const DDrStatus status = LoadThresholdAndReadStatus(threshold, word);
    above = (word & bit) != 0;
    return status;
}

DDrStatus AWgBoardNF86x::GetTemperature(int32_t& temperature)
{
    DDrStatus status;
    bool above = false;
    const auto test = [&](int32_t threshold, uint32_t bit) {
        status = ReadTemperatureAbove(threshold, bit, above);
        return !IsBoardError(status);
    };
    int32_t threshold = 0;
    while (threshold < TemperatureCoarseEnd) {
        if (!test(threshold, TemperatureAboveBit)) {
            return status;
        }
        if (!above) {
            break;
        }
        threshold += TemperatureCoarseStep;
    }
    const int32_t base = std::max(threshold - TemperatureCoarseStep, 0);
    int32_t lowest = base + TemperatureFineTries;
    for (int32_t i = 0; i < TemperatureFineTries; ++i) {
        if (!test(base + i, TemperatureAboveBit)) {
            return status;
        }
        if (!above) {
            lowest = base + i;
            break;
        }
    }
    int32_t window = 0;
    while (window < TemperatureWindowTries) {
        if (!test(lowest + window, TemperatureWindowBit)) {
            return status;
        }
        if (above) {
            break;
        }
        ++window;
    }
    temperature = lowest + window / 2;
    return DDrStatus();
}

// The generator section's version and the support control's CPLD version
// in place of the digitizer board's.
DDrStatus AWgBoardNF86x::GetVersion(int32_t item, int32_t* version)
{
    if (item == GeneratorVersionItem && version != nullptr) {
        *version = m_desc->Get(AWgDesc::AwgVersn);
        return DDrStatus();
    }
    if (item == CpldVersionItem && version != nullptr && m_desc->GetVersionCPLD() == -1) {
        // A read the module never answered is no version.
        uint32_t cpld = 0;
        const DDrStatus read = m_support->GetCPLDVersion(cpld);
        if (!IsBoardError(read)) {
            *version = static_cast<int32_t>(cpld);
        }
        return read;
    }
    return TRcBoardKX823::GetVersion(item, version);
}

DDrStatus AWgBoardNF86x::GetGenInstrumentInfo(const char* key, void* result)
{
    const std::string upper = UpperKey(key);
    StoreAnswer<int32_t>(result, 0);
    if (KeyStartsWith(upper, "CH")) {
        return GetSetupOfChannel(1)->GetInfo(upper.c_str(), result);
    }
    if (KeyStartsWith(upper, "LOGDEV")) {
        return m_support->GetInfo(key, result);
    }
    if (KeyStartsWith(upper, "INTERRUPTSTATUS")) {
        // A read the module never answered is no status word.
        uint32_t word = 0;
        const DDrStatus read = GetDevice().InterruptStatus(&word);
        if (!IsBoardError(read)) {
            StoreAnswer<uint32_t>(result, word);
        }
        return read;
    }
    if (KeyStartsWith(upper, "MAXSAMPLESPERCHANNEL")) {
        StoreAnswer<int32_t>(result, m_timebaseSetup->GetMaxNbrSamplesPerChannel());
        return DDrStatus();
    }
    if (KeyStartsWith(upper, "NBRMODULESININSTRUMENT")) {
        StoreAnswer<int32_t>(result, 1);
        return DDrStatus();
    }
    if (upper == "NBRTRIGGERS") {
        StoreAnswer<int32_t>(result, m_triggerSetup->GetNbrTrigSources());
        return DDrStatus();
    }
    if (KeyStartsWith(upper, "OPTIONS")) {
        return GetEnabledOptionsInfo(static_cast<char*>(result));
    }
    if (KeyStartsWith(upper, "TEMPERATURE")) {
        int32_t temperature = 0;
        const DDrStatus status = GetTemperature(temperature);
        if (!IsBoardError(status)) {
            StoreAnswer<int32_t>(result, temperature);
        }
        return status;
    }
    if (KeyStartsWith(upper, "TRIGLEVELRANGE")) {
        const char* number = upper.c_str() + std::strlen("TRIGLEVELRANGE");
        char* end = nullptr;
        const long selected = std::strtol(number, &end, 10);
        const AWgTriggerSource* source =
            end != number && selected >= INT32_MIN && selected <= INT32_MAX
                ? m_triggerSetup->GetSetupOfTrigSource(static_cast<int32_t>(selected))
                : nullptr;
        if (source == nullptr) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        StoreAnswer<double>(result, source->GetLevelRange());
        return DDrStatus();
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}
