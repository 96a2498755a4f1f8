#include "TestInstr.h"

#include <cstdio>

#include "DDrDevice.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

TestInstr::TestInstr(const DDrInstrId& identifier) : DDrInstrD1(identifier) {}

TestInstr::~TestInstr() = default;

DDrStatus TestInstr::Update()
{
    ++m_updates;
    return m_updateStatus;
}

DDrStatus TestInstr::MvDrv_calibrate(int32_t /*type*/, int32_t /*modifier*/, int32_t /*flags*/)
{
    ++m_calibrations;
    if (m_onCalibrate) {
        m_onCalibrate();
    }
    return m_calibrateStatus;
}

DDrStatus TestInstr::MvDrv_calibrateCancel()
{
    ++m_cancels;
    return DDrInstrD1::MvDrv_calibrateCancel();
}

DDrStatus TestInstr::MvDrv_configLogicDevice(char* /*device*/, char* /*file*/, int32_t /*flags*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_getChanDevType(int32_t /*channel*/, int32_t* devType)
{
    *devType = 1;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrv_getInstrumentData(char* name, int32_t* serial, int32_t* bus, int32_t* slot) const
{
    UTlFunc::ClipStringIntoChar(name, 32, GetName());
    *serial = m_master->GetSerialNbr();
    *bus = m_master->GetBusNbr();
    *slot = m_master->GetSlotNbr();
    return DDrStatus();
}

DDrStatus TestInstr::MvDrv_getInstrumentDataEx(char* /*name*/, uint32_t /*nameSize*/, char* /*serial*/,
                                               uint32_t /*serialSize*/, uint32_t* /*bus*/, uint32_t* /*slot*/,
                                               uint32_t* /*crate*/, uint32_t* /*posInCrate*/) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_getInstrumentInfo(const char* /*query*/, void* /*result*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TestInstr::MvDrv_getNumberOfChannels() const
{
    return 2;
}

DDrStatus TestInstr::MvDrv_getVersion(int32_t /*item*/, int32_t* version) const
{
    *version = 0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrv_getState(int32_t* state, uint16_t* locked, int32_t* /*third*/)
{
    *state = 0;
    *locked = 0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrv_hardwareRegister(int32_t /*index*/, int32_t /*function*/, void* /*pointer*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_logicDeviceIO(char* /*device*/, int32_t /*registerId*/, int32_t /*count*/,
                                         int32_t* /*values*/, int32_t /*readWrite*/, int32_t /*modifier*/,
                                         bool /*internal*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_resumeControl()
{
    DDrStatus status;
    for (DDrBoard* board : m_boards) {
        status.KeepWorse(board->OpenDevice());
    }
    m_suspended = false;
    return status;
}

DDrStatus TestInstr::MvDrv_setLEDColor(int32_t /*colour*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrv_suspendControl(bool suspend)
{
    DDrStatus status;
    if (suspend) {
        for (DDrBoard* board : m_boards) {
            status.KeepWorse(board->CloseDevice(DDrBoard::CloseHibernate));
        }
    }
    m_suspended = suspend;
    return status;
}

DDrStatus TestInstr::MvDrv_GetRegister(int32_t /*boardId*/, const char* /*name*/, int32_t /*unused*/,
                                       uint32_t* /*value*/, uint16_t* /*locked*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_SetRegister(int32_t /*boardId*/, const char* /*name*/, uint32_t /*unused*/,
                                       uint32_t /*value*/, uint16_t /*lock*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_GetRegisterByAddr(int32_t /*boardId*/, uint32_t /*zone*/, uint32_t /*address*/,
                                             uint32_t /*size*/, uint32_t* /*value*/, uint16_t* /*flags*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_GetRegisterByAddrMulti(int32_t /*boardId*/, uint32_t /*zone*/,
                                                  uint32_t /*address*/, uint32_t /*size*/, uint32_t /*count*/,
                                                  uint32_t* /*values*/, uint16_t* /*flags*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrv_SetRegisterByAddr(int32_t /*boardId*/, uint32_t /*zone*/, uint32_t /*address*/,
                                             uint32_t /*size*/, uint32_t /*value*/, uint16_t /*flags*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::Clean_Child()
{
    DDrStatus status;
    for (DDrBoard* board : m_boards) {
        status.KeepWorse(board->Clean());
    }
    return status;
}

DDrStatus TestInstr::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                  const DDrBoard::Visibility& visibility, bool /*placementAccepted*/)
{
    m_boards = boards;
    m_master = master;
    DDrStatus status;
    const bool combined = boards.size() > 1;
    uint32_t slaveId = 1;
    for (DDrBoard* board : boards) {
        DDrBoard::BoardRole const role = !combined         ? DDrBoard::RoleSingleMaster
                                         : board == master ? DDrBoard::RoleMaster
                                                           : DDrBoard::RoleSlave;
        const uint32_t boardId = board == master ? 0 : slaveId++;
        status.KeepWorse(
            board->Create(GetAttrList(), GetCalLogFile(), GetCalProgress(), role, boardId, visibility, 0, 0));
        if (combined) {
            board->SetStatus(DDrBoard::InUseCombined);
        }
    }
    return status;
}

DDrStatus TestInstr::GetInstrumentGeoPos(int32_t* crate, int32_t* slot) const
{
    *crate = m_master->GetCrateNbr();
    *slot = m_master->GetPosInCrate();
    return DDrStatus();
}

DDrStatus TestInstr::Init_Child(const DDrInstrOptions& options, bool reset)
{
    ++m_inits;
    if (m_onInit) {
        m_onInit();
    }
    DDrStatus status;
    for (DDrBoard* board : m_boards) {
        status.KeepWorse(board->Init(options, reset));
    }
    return status;
}

bool TestInstr::IsKernelCompatible(bool /*dmaWanted*/) const
{
    return m_kernelCompatible;
}

DDrStatus TestInstr::Reset()
{
    ++m_resets;
    return DDrStatus();
}

DDrStatus TestInstr::ResetAndReinit(bool /*flag*/)
{
    ++m_reinits;
    return m_reinitStatus;
}

DDrStatus TestInstr::PowerDevice_Child(bool on, const UTlIniFile& /*iniFile*/, const DDrGeoMap& /*geoMap*/)
{
    DDrStatus status;
    for (DDrBoard* board : m_boards) {
        status.KeepWorse(board->PowerDevice(on));
    }
    return status;
}

DDrStatus TestInstr::MvDrvD1_acqDone(uint16_t* done)
{
    *done = 1;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_acquireEx(int32_t /*mode*/, int32_t /*flags*/, int32_t /*parameters*/,
                                       int32_t /*reserved*/)
{
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_configAvgConfig(int32_t /*channel*/, const char* /*name*/, void* /*value*/,
                                             DDrAvgValueType /*type*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrvD1_configHorizontal(double /*sampInterval*/, double /*delay*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_configMemoryEx(uint32_t /*samplesHigh*/, uint32_t /*samplesLow*/,
                                            int32_t /*segments*/, int32_t /*banks*/, int32_t /*flags*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_configMode(int32_t /*mode*/, int32_t /*modifier*/, int32_t /*flags*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_configSetupArray(int32_t /*channel*/, int32_t /*type*/, int32_t /*count*/,
                                              void* /*data*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrvD1_configVertical(int32_t /*channel*/, double /*fullScale*/, double /*offset*/,
                                            int32_t /*coupling*/, int32_t /*bandwidth*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_forceTrigEx(int32_t /*type*/, int32_t /*modifier*/, int32_t /*flags*/)
{
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_getAvgConfig(int32_t /*channel*/, const char* /*name*/, void* /*value*/,
                                          DDrAvgValueType /*type*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrvD1_getHorizontal(double* sampInterval, double* delay)
{
    *sampInterval = 1e-9;
    *delay = 0.0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_getMode(int32_t* mode, int32_t* modifier, int32_t* flags)
{
    *mode = 0;
    *modifier = 0;
    *flags = 0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_getMemoryEx(uint32_t* samplesHigh, uint32_t* samplesLow, int32_t* segments,
                                         int32_t* banks, int32_t* flags)
{
    *samplesHigh = 0;
    *samplesLow = 1000;
    *segments = 1;
    *banks = 1;
    *flags = 0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_getSetupArray(int32_t /*channel*/, int32_t /*type*/, int32_t /*count*/,
                                           void* /*data*/, int32_t* /*outCount*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrvD1_getVertical(int32_t /*channel*/, double* fullScale, double* offset,
                                         int32_t* coupling, int32_t* bandwidth)
{
    *fullScale = 1.0;
    *offset = 0.0;
    *coupling = 3;
    *bandwidth = 0;
    return DDrStatus();
}

DDrStatus TestInstr::MvDrvD1_readData(int32_t /*channel*/, MvReadParameters* /*parameters*/, void* /*data*/,
                                      MvDataDescriptor* /*descriptor*/, void* /*segDescs*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TestInstr::MvDrvD1_waitForEndOfAcquisition(int32_t /*timeoutMs*/)
{
    GetMutex().UnlockBeforeInterrupt();
    if (m_onWait) {
        m_onWait();
    }
    GetMutex().LockAfterInterrupt();
    return DDrStatus();
}
