#include "TRcInstrGLT9066.h"

#include "DDrLogicDevId.h"
#include "DDrPartIO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardGLT9066.h"
#include "TRcBoardGenerationA.h"
#include "TRcDesc.h"
#include "TRcInstrAcqGLT.h"
#include "TRcInstrAcqGLTDDr2.h"
#include "TRcInstrAcqQW1066.h"
#include "TRcInstrAcqQW1066Cont.h"
#include "TRcInstrReadGLT.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcMezzIOSetup.h"

namespace {

constexpr UTlVar::Status GltInstrLoaded = UTlVar::Status::Saved;
constexpr int32_t GltMezzIOAcqModeOn = 1;
constexpr uint32_t GltNoDmaModifier = 0x80000000u;
constexpr int32_t GltPolynomEeprom = 2;
constexpr int32_t GltPolynomDevice = 1;
constexpr int32_t GltPolynomCoefficients = 10;

bool GltIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

bool BoardDigitizes(const TRcBoardGLT9066& board)
{
    return board.GetTRcDesc().GetNbrOfDigChannels() > 0;
}

} // namespace

TRcInstrGLT9066::TRcInstrGLT9066(const DDrInstrId& identifier) : TRcInstrKX858(identifier) {}

TRcInstrGLT9066::~TRcInstrGLT9066() = default;

DDrInstr* TRcInstrGLT9066::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrGLT9066(identifier);
}

DDrStatus TRcInstrGLT9066::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                        const DDrBoard::Visibility& visibility, bool skipChecks)
{
    const DDrStatus status = TRcInstrKX858::Create_Child(boards, master, visibility, skipChecks);
    if (DDrStatus::IsCriticalError(status.GetCode(), status.GetCriticalRequest())) {
        return status;
    }
    const auto make = [&]<class Engine>() {
        return std::make_unique<Engine>(GetAttrList(), master->GetIniFile(), GetStateMachine(), boards,
                                        master, GetBoardConf(), visibility);
    };
    m_internalEngine = make.operator()<TRcInstrAcqGLT>();
    m_ddr2Engine = make.operator()<TRcInstrAcqGLTDDr2>();
    m_fifoEngine = make.operator()<TRcInstrAcqQW1066>();
    m_fifoContEngine = make.operator()<TRcInstrAcqQW1066Cont>();
    m_reader = std::make_unique<TRcInstrReadGLT>();
    return status;
}

DDrStatus TRcInstrGLT9066::Clean_Child()
{
    m_fifoContEngine.reset();
    m_fifoEngine.reset();
    m_internalEngine.reset();
    m_ddr2Engine.reset();
    m_reader.reset();
    return TRcInstrKX858::Clean_Child();
}

DDrStatus TRcInstrGLT9066::Init_Child(const DDrInstrOptions& options, bool flag)
{
    DDrStatus status = TRcInstrKX858::Init_Child(options, flag);
    if (DDrStatus::IsCriticalError(status.GetCode(), status.GetCriticalRequest())) {
        return status;
    }
    TRcInstrSetup* setup = GetSetupP(SetupUser);
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        auto* board = dynamic_cast<TRcBoardGLT9066*>(GetModule(module));
        if (board == nullptr) {
            continue;
        }
        if (setup != nullptr && setup->GetTbSetup() != nullptr && GetBoardConf() != nullptr) {
            GetBoardConf()->PrepareBoardConf(setup->GetLUVSetup(), *setup->GetTbSetup(),
                                             setup->GetTrigSetup(), setup->GetAcqSetup());
        }
        // The calibration the module keeps in its second EEPROM; a blank or
        // foreign block, or a module without that EEPROM, keeps what it has.
        const int32_t loaded = board->LoadCaliberFromEeprom2(GetBoardConf());
        if (loaded != MORVANE_ERROR_EEPROM2_DATA_INVALID && loaded != MORVANE_ERROR_NOT_SUPPORTED) {
            status.KeepWorse(DDrStatus(loaded));
        }
    }
    return status;
}

bool TRcInstrGLT9066::MezzIOInUse() const
{
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    const DDrBoard* master = GetMasterP();
    if (setup == nullptr || master == nullptr) {
        return false;
    }
    const TRcMezzIOSetup* mezzIO = setup->GetMezzIOSetup(master->GetBoardId());
    return mezzIO != nullptr && mezzIO->GetClock() != 0;
}

DDrStatus TRcInstrGLT9066::AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                                            bool internalStart)
{
    if (MezzIOInUse()) {
        return MORVANE_ERROR_MEZZIO_IN_USE;
    }
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    if (setup != nullptr &&
        setup->GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqRepeat) {
        return MORVANE_ERROR_INCOMPATIBLE_MODE;
    }
    return TRcInstrKX858::AcquisitionStart(mode, flags, parameters, reserved, internalStart);
}

DDrStatus TRcInstrGLT9066::MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags)
{
    if (MezzIOInUse()) {
        return MORVANE_ERROR_MEZZIO_IN_USE;
    }
    return TRcInstrKX858::MvDrv_calibrate(type, channel, flags);
}

TRcInstrAcq* TRcInstrGLT9066::GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const
{
    switch (acq.GetAcqMode(view)) {
    case TRcDescBoardA::AcqFpgaInternal:
        return m_internalEngine.get();
    case TRcDescBoardA::AcqFpgaDDr2:
        return m_ddr2Engine.get();
    case TRcDescBoardA::AcqQW1066:
        if (acq.GetAcqModeFlags(view) == TRcDescBoardA::FlagFifoSingle) {
            return m_fifoEngine.get();
        }
        if (acq.GetAcqModeFlags(view) == TRcDescBoardA::FlagFifoContinuous) {
            return m_fifoContEngine.get();
        }
        break;
    default:
        break;
    }
    return TRcInstrKX858::GetInstrAcqP(acq, view);
}

TRcInstrRead* TRcInstrGLT9066::GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                             const MvReadDataMode& readMode) const
{
    switch (setup.GetAcqSetup().GetAcqMode(GltInstrLoaded)) {
    case TRcDescBoardA::AcqFpgaDDr2:
    case TRcDescBoardA::AcqFpgaInternal:
    case TRcDescBoardA::AcqQW1066:
        return m_reader.get();
    default:
        return TRcInstrKX858::GetInstrReadP(setup, channel, readMode);
    }
}

DDrStatus TRcInstrGLT9066::CheckMezzIORequest(const TRcMezzIOSetup& mezzIO, bool dual, int32_t registerId,
                                              int32_t& count, const int32_t* values, int32_t readWrite,
                                              int32_t modifier) const
{
    if (registerId != 0) {
        return VI_ERROR_PARAMETER3;
    }
    const int32_t size = mezzIO.GetAcqSize();
    if (dual ? count != 2 * size : count < 0 || count > size) {
        return VI_ERROR_PARAMETER4;
    }
    if (dual) {
        count /= 2;
    }
    if (values == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (readWrite != 0) {
        return VI_ERROR_PARAMETER6;
    }
    if (modifier != 0 && static_cast<uint32_t>(modifier) != GltNoDmaModifier) {
        return VI_ERROR_PARAMETER7;
    }
    if (mezzIO.GetAcqMode() != GltMezzIOAcqModeOn) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    return DDrStatus();
}

DDrStatus TRcInstrGLT9066::MezzIOClocksOn(TRcBoardGLT9066& board, bool forced)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    auto* generation = dynamic_cast<TRcBoardGenerationA*>(&board);
    TRcInstrSetup* setup = GetSetupP(SetupUser);
    if (forced) {
        if (BoardDigitizes(board)) {
            stateMachine.SetClocksUsed(true);
            return AcqStart_FromAPI(SetupUser, TRcInstrAcq::StartLoadOnly);
        }
        if (generation == nullptr || setup == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        stateMachine.SetClocksUsed(true);
        return MezzIOGenerationLoad(*generation, *setup);
    }
    bool running = false;
    DDrStatus status;
    if (generation != nullptr || !BoardDigitizes(board)) {
        if (generation == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        // The instrument's generation state: a simulated module does not
        // report the generation it runs.
        status = GenerationRunning(&running);
    } else if (setup != nullptr) {
        if (TRcInstrAcq* engine = GetInstrAcqP(setup->GetAcqSetup(), UTlVar::Status::Coherent);
            engine != nullptr) {
            status = engine->ReadState();
        }
        running = stateMachine.IsRunning();
    }
    if (!running && !GltIsError(status)) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    return status;
}

DDrStatus TRcInstrGLT9066::MezzIOGenerationLoad(TRcBoardGenerationA& generation, TRcInstrSetup& setup)
{
    const DDrStatus status =
        generation.GenerationStart(setup, GetBoardConf(), TRcBoardGenerationA::StartWithCurrentSetup, false);
    setup.SetHasBeenLoaded();
    return status;
}

void TRcInstrGLT9066::MezzIOClocksOff(TRcBoardGLT9066& board, bool forced)
{
    if (!forced) {
        return;
    }
    if (!BoardDigitizes(board)) {
        const TRcInstrSetup* setup = GetSetupP(SetupUser);
        if (auto* generation = dynamic_cast<TRcBoardGenerationA*>(&board); generation != nullptr && setup) {
            generation->GenerationStop(*setup);
        }
    }
    GetStateMachine().SetClocksUsed(false);
}

DDrStatus TRcInstrGLT9066::MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count,
                                               int32_t* values, int32_t readWrite, int32_t modifier,
                                               bool internal)
{
    const char* rest = device;
    bool explicitModule = false;
    TRcBoard* module = device != nullptr ? GetModuleNbr(device, rest, explicitModule) : nullptr;
    if (module == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrLogicDevId id;
    DDrStatus status = id.ExtractDeviceType(rest);
    if (GltIsError(status)) {
        return status;
    }
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_MEZZIO) {
        return TRcInstrKX858::MvDrv_logicDeviceIO(device, registerId, count, values, readWrite, modifier,
                                                  internal);
    }
    auto* board = dynamic_cast<TRcBoardGLT9066*>(module);
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    const TRcMezzIOSetup* mezzIO =
        board != nullptr && setup != nullptr ? setup->GetMezzIOSetup(board->GetBoardId()) : nullptr;
    if (mezzIO == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const bool dual = id.m_content == DDrLogicDevId::CONTENT_MEZZIO_DUAL;
    status.KeepWorse(CheckMezzIORequest(*mezzIO, dual, registerId, count, values, readWrite, modifier));
    if (GltIsError(status)) {
        return status;
    }
    const bool forced = mezzIO->GetClock() == 1 || mezzIO->GetClock() == 2;
    status.KeepWorse(MezzIOClocksOn(*board, forced));
    if (GltIsError(status)) {
        MezzIOClocksOff(*board, forced);
        return status;
    }
    if (GetOptions().m_dmaOff) {
        modifier = static_cast<int32_t>(static_cast<uint32_t>(modifier) | GltNoDmaModifier);
    }
    if (dual) {
        DDrPartIO request(id, registerId, count, values, values + count, readWrite, modifier);
        status.KeepWorse(board->MezzIODeviceIO(request));
    } else {
        DDrPartIO request(id, registerId, count, values, readWrite, modifier);
        status.KeepWorse(board->MezzIODeviceIO(request));
    }
    MezzIOClocksOff(*board, forced);
    return status;
}

DDrStatus TRcInstrGLT9066::MvDrv_logicDeviceIoReal32(char* device, int32_t registerId, int32_t count,
                                                     float* values, int32_t sizeBytes, int32_t direction,
                                                     int32_t flags, bool internal)
{
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    const char* rest = device;
    bool explicitModule = false;
    TRcBoard* module = device != nullptr ? GetModuleNbr(device, rest, explicitModule) : nullptr;
    if (module == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    auto* board = dynamic_cast<TRcBoardGLT9066*>(module);
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrLogicDevId id;
    const DDrStatus parsed = id.ExtractDeviceType(rest);
    if (GltIsError(parsed)) {
        return parsed;
    }
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_EEPROM || id.m_block != GltPolynomEeprom ||
        id.m_device != GltPolynomDevice || id.m_content != DDrLogicDevId::CONTENT_LOOKUPPOLYNOM) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (!internal) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    const TRcDesc& desc = board->GetTRcDesc();
    if (desc.GetAdditionnalEeprom() != 4 && desc.GetAdditionnalEeprom() != 5) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t adc = id.m_index;
    if (adc < 0 || adc >= desc.GetNbrOfDigChannels() * desc.GetNbrOfADCsPerChannel()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (registerId != 0) {
        return VI_ERROR_PARAMETER3;
    }
    if (count != GltPolynomCoefficients) {
        return VI_ERROR_PARAMETER4;
    }
    if (values == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (sizeBytes < GltPolynomCoefficients * static_cast<int32_t>(sizeof(float))) {
        return VI_ERROR_PARAMETER6;
    }
    if (direction != 0 && direction != 1) {
        return VI_ERROR_PARAMETER7;
    }
    if (flags != 0) {
        return VI_ERROR_PARAMETER8;
    }
    const DDrStatus status = board->ReadWriteLookUpPolynom(adc, direction, 0, values, count);
    if (direction == 1) {
        SetUserSetupChanged();
    }
    return status;
}
