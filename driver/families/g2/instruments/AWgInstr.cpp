#include "AWgInstr.h"

#include "AWgBoardNF86x.h"
#include "DDrInstrOptions.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"

#include <cstring>
#include <string>

AWgInstr::AWgInstr(const DDrInstrId& identifier) : TRcInstrKX823(identifier) {}

AWgInstr::~AWgInstr() = default;

DDrInstr* AWgInstr::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new AWgInstr(identifier);
}

void AWgInstr::BackAnnotate()
{
    m_board->BackAnnotate();
    TRcInstr::BackAnnotate();
}

void AWgInstr::SaveSetup()
{
    m_board->SaveSetup();
    TRcInstr::SaveSetup();
}

DDrStatus AWgInstr::Update()
{
    DDrStatus status = m_board->Update();
    status.KeepWorse(TRcInstr::Update());
    return status;
}

DDrStatus AWgInstr::MvDrv_configLogicDevice(char* device, char* file, int32_t modifier)
{
    return m_board->ConfigLogicDevice(device, file, modifier);
}

// The answer may go into the buffer that holds the key, and the board
// starts its answer before it knows whether it has one: both levels read
// the key from a copy taken before.
DDrStatus AWgInstr::MvDrv_getInstrumentInfo(const char* query, void* result)
{
    if (query == nullptr) {
        return TRcInstr::MvDrv_getInstrumentInfo(query, result);
    }
    const std::string given(query, strnlen(query, AWgBoardNF86x::KeyLimit));
    const DDrStatus status = m_board->GetGenInstrumentInfo(given.c_str(), result);
    if (status.GetCode() == MORVANE_ERROR_PARAM_STRING_INVALID) {
        return TRcInstr::MvDrv_getInstrumentInfo(given.c_str(), result);
    }
    return status;
}

int32_t AWgInstr::MvDrv_getNumberOfChannels() const
{
    return m_board->GetNbrOfChannels();
}

DDrStatus AWgInstr::MvDrv_getVersion(int32_t item, int32_t* version) const
{
    return m_board->GetVersion(item, version);
}

DDrStatus AWgInstr::MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                        int32_t readWrite, int32_t modifier, bool internal)
{
    return m_board->LogicDeviceIO(device, registerId, count, values, readWrite, modifier, internal);
}

DDrStatus AWgInstr::Clean_Child()
{
    const DDrStatus status = TRcInstrKX823::Clean_Child();
    m_board = nullptr;
    return status;
}

DDrStatus AWgInstr::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                 const DDrBoard::Visibility& visibility, bool skipChecks)
{
    m_board = dynamic_cast<AWgBoardNF86x*>(master);
    if (m_board == nullptr) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    return TRcInstrKX823::Create_Child(boards, master, visibility, skipChecks);
}

HW_Control* AWgInstr::GetHW_Control()
{
    return m_board->GetHW_Control();
}

DDrStatus AWgInstr::Init_Child(const DDrInstrOptions& options, bool flag)
{
    DDrStatus result = TRcInstrKX823::Init_Child(options, flag);
    if (result.GetSeverity() == 3) {
        return result;
    }
    if (options.m_reset) {
        Reset();
    }
    if (options.m_calibrateAtOpen) {
        result.KeepWorse(TRcInstr::MvDrv_calibrate(0, 0, 0));
    }
    return result;
}

DDrStatus AWgInstr::Reset()
{
    return m_board->Reset();
}

DDrStatus AWgInstr::GenerationRunning(bool* running)
{
    *running = m_board->GenerationRunning();
    return DDrStatus();
}

DDrStatus AWgInstr::GenerationForceTrigger()
{
    return m_board->GenerationForceTrigger();
}

DDrStatus AWgInstr::GenerationStart()
{
    DDrStatus result = m_board->GenerationStart();
    const TRcAcqSetup& acq = GetSetupP(SetupUser)->GetAcqSetup();
    if (acq.GetAcqMode(UTlVar::Status::Coherent) == 1) {
        result.KeepWorse(TRcInstrKX823::AcquisitionStart(GenerationAcqStartMode, 0, 0, 0, false));
    }
    return result;
}

DDrStatus AWgInstr::GenerationStop()
{
    DDrStatus result = m_board->GenerationStop();
    const TRcAcqSetup& acq = GetSetupP(SetupUser)->GetAcqSetup();
    // The instrument's stop reaches the board's and ends the acquisition in
    // the instrument's state too, which a stop of the board alone would
    // leave running.
    if (acq.GetAcqMode(UTlVar::Status::Saved) == 1) {
        result.KeepWorse(AcqStop(SetupUser));
    }
    return result;
}

int32_t AWgInstr::GetNbrGeneratedSegments() const
{
    return m_board->GetNbrGeneratedSegments();
}

int32_t AWgInstr::GetNbrDACBits(int32_t channel) const
{
    return m_board->GetNbrDACBits(channel);
}

AWgChannelSetupA* AWgInstr::GetSetupOfChannel(int32_t channel) const
{
    return m_board->GetSetupOfChannel(channel);
}

AWgTimebaseSetupStd* AWgInstr::GetSetupOfTimebase() const
{
    return m_board->GetGenTimebaseSetup();
}

AWgTriggerSetupStd* AWgInstr::GetSetupOfTrigger() const
{
    return m_board->GetGenTriggerSetup();
}

DDrStatus AWgInstr::PowerDevice(bool on)
{
    return m_board->PowerDevice(on);
}

DDrStatus AWgInstr::SetTemperatureThreshold(double threshold)
{
    return m_board->SetTemperatureThreshold(threshold);
}

DDrStatus AWgInstr::WaitForGenerationEnd(int32_t timeoutMs)
{
    return m_board->WaitForGenerationEnd(GetMutex(), timeoutMs);
}

DDrStatus AWgInstr::WriteSequence(int32_t channel, const std::array<int32_t, 6>& numbers, int32_t readType,
                                  int64_t count, const void* data)
{
    return m_board->WriteSequence(channel, numbers, readType, count, data);
}

DDrStatus AWgInstr::WriteWform(int32_t channel, int32_t segment, int64_t nbrSamples, int32_t readType,
                               const void* samples)
{
    return m_board->WriteWform(channel, segment, nbrSamples, readType, samples);
}

int64_t AWgInstr::GetSegmentCapacity() const
{
    return m_board->GetSegmentCapacity();
}
