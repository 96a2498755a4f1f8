#include "IS_StateMachineMvD1SingleShot.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_ReportError.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "Z_Property.h"

#include <cmath>
#include <mutex>

namespace {

// The value of a recovery entry, integer or real; NaN when missing.
double RecoveryValue(const Z_Property& property, const char* name)
{
    const Z_Property* const node = property.Property(Z_String(name), 2);
    if (node == nullptr || (node->Type() != Z_Property::Z_PropertyType::Real &&
                            node->Type() != Z_Property::Z_PropertyType::Integer)) {
        return std::nan("");
    }
    return node->ValueAsReal();
}

} // namespace

IS_StateMachineMvD1SingleShot::IS_StateMachineMvD1SingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument),
      m_readout(IS_D1Readout::Variant::SingleShot,
                IS_D1Readout::Machine{*this, instrument, m_driverHandle, m_channelFlags, m_adcBits},
                m_channelCount)
{
    m_channelFlags.assign(m_channelFlags.size(), 0);
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineMvD1SingleShot",
                 __LINE__);
}

IS_StateMachineMvD1SingleShot::~IS_StateMachineMvD1SingleShot()
{
    StopThread();
}

int32_t IS_StateMachineMvD1SingleShot::UnlockAcquisition()
{
    const int32_t status = MorvnD1_acquireExUnlock(m_driverHandle);
    IS_ReportError(QStringLiteral("MorvnD1_acquireExUnlock:"), status, __FILE__, __LINE__);
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::ReadAcquisitionStatus()
{
    return ReadArmState(MorvnD1_getAcqStatus, QStringLiteral("getAcqStatus :"));
}

void IS_StateMachineMvD1SingleShot::HandleError(int32_t status)
{
    if (!IS_StateMachineMvD1Live::HandleDriverError(*this, m_instrument, status)) {
        IS_StateMachineSingleShotBase::HandleError(status);
    }
}

int32_t IS_StateMachineMvD1SingleShot::WriteRecoveryExtras(Z_Property& property)
{
    // A failed read writes no value: the one left would be that of an
    // earlier shot or recovery, saved as this shot's.
    double offset = 0.0;
    double scale = 0.0;
    const ViStatus offsetStatus = Morvn_getInstrumentInfo(m_driverHandle, "delayOffset", &offset);
    IS_ReportError(QStringLiteral("Instrument Info:"), offsetStatus, __FILE__, __LINE__);
    const ViStatus scaleStatus = Morvn_getInstrumentInfo(m_driverHandle, "delayScale", &scale);
    IS_ReportError(QStringLiteral("Instrument Info:"), scaleStatus, __FILE__, __LINE__);
    if (offsetStatus < 0) {
        return offsetStatus;
    }
    if (scaleStatus < 0) {
        return scaleStatus;
    }
    m_delayOffset = offset;
    m_delayScale = scale;
    property.AddProperty(Z_String("delay offset"), m_delayOffset);
    property.AddProperty(Z_String("delay scale"), m_delayScale);
    return 0;
}

int32_t IS_StateMachineMvD1SingleShot::ReadRecoveryExtras(const Z_Property& property)
{
    const double offset = RecoveryValue(property, "delay offset");
    const double scale = RecoveryValue(property, "delay scale");
    if (!std::isfinite(offset) || !std::isfinite(scale)) {
        return IS_Status::RecoveryInfoMissing;
    }
    m_delayOffset = offset;
    m_delayScale = scale;
    return 0;
}

const IS_DataArray* IS_StateMachineMvD1SingleShot::ChannelArray(int32_t channel) const
{
    return m_readout.Waveform(channel);
}

void IS_StateMachineMvD1SingleShot::FlagValidChannels()
{
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        m_channelFlags[static_cast<size_t>(channel - 1)] = m_instrument.IsChannelValid(channel) ? 1 : 0;
    }
}

int32_t IS_StateMachineMvD1SingleShot::PrepareReadout(int32_t pad)
{
    const int32_t status = m_readout.Prepare(pad);
    m_readoutFlag = m_readout.IsPrepared();
    m_dataType = m_readout.DataType();
    m_sampleSize = m_readout.SampleSize();
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::AcquireLocked()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    if (HasDataFiles()) {
        return IS_Status::DataFilesOpen;
    }
    int32_t status = MorvnD1_acquireEx(m_driverHandle, 1, 1, 0, 0);
    IS_ReportError(QStringLiteral("AcquireEx:"), status, __FILE__, __LINE__);
    // A warning comes with the acquisition armed and locked (setups coded
    // without an offset calibration): reported, and the shot goes on.
    if (status < 0) {
        return status;
    }
    FlagValidChannels();
    if ((status = SaveConfiguration()) != 0 || (status = PrepareReadout(ShotPad)) != 0 ||
        (status = SaveRecoveryInfo()) != 0) {
        return status;
    }
    return CreateDataFilesHeld(true);
}

int32_t IS_StateMachineMvD1SingleShot::Recover()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    FlagValidChannels();
    int32_t status = LoadRecoveryInfo();
    if (status != 0) {
        return status;
    }
    m_instrument.CountAcquisition();
    status = MorvnD1_restoreInternalRegisters(m_driverHandle, m_delayOffset, m_delayScale);
    IS_ReportError(QStringLiteral("Restore Internal registers :"), status, __FILE__, __LINE__);
    if (status != 0 || (status = PrepareReadout(RecoveryPad)) != 0) {
        return status;
    }
    status = CreateDataFilesHeld(true);
    if (status == 0) {
        UnderWaitLock([this] { m_state = AcquisitionComplete; });
    }
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::CheckDiskSpace()
{
    double bytes = 0.0;
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        // The data's whole size: past 2 GB the read request's size is cut.
        const MvReadParameters& read = m_readout.Descriptor(channel).readParameters;
        bytes +=
            static_cast<double>(m_readout.DataBytes(channel) + read.segDescArraySize + FileOverheadBytes);
    }
    return CheckDiskSpaceFor(static_cast<uint64_t>(bytes * 1.5));
}

int32_t IS_StateMachineMvD1SingleShot::ReadBlock()
{
    bool blockTaken = false;
    const int32_t status = m_readout.ReadBlock(blockTaken, false);
    // Held until the shot is saved; without a block taken the read-out's
    // last block is one published before.
    m_currentBlock = blockTaken ? m_readout.CurrentBlock() : -1;
    if (status != 0) {
        return status;
    }
    return blockTaken ? 0 : static_cast<int32_t>(IS_Status::AllBlocksBusy);
}

int32_t IS_StateMachineMvD1SingleShot::WaitForEndOfAcquisition()
{
    return WaitForEnd(MorvnD1_waitForEndOfAcquisition, MorvnD1_acqDone,
                      QStringLiteral("MorvnD1_waitForEndOfAcquisition"), QStringLiteral("MorvnD1_acqDone:"),
                      false);
}

int32_t IS_StateMachineMvD1SingleShot::SaveAcquisition(bool local)
{
    return SaveWaveforms(local);
}

int32_t IS_StateMachineMvD1SingleShot::StopAcquisition()
{
    return StopWith(MorvnD1_stopAcquisition, QStringLiteral("MorvnD1_stopAcquisition"));
}
