#include "GEnBoard.h"

#include "DDrDevice.h"
#include "DDrLogicDevId.h"
#include "GEnCaliber.h"
#include "GEnCalibrate.h"
#include "GEnCalibrationOptions.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnCommonCntrl.h"
#include "GEnDAC_AD973x.h"
#include "GEnDesc.h"
#include "GEnFpgaCntrl.h"
#include "GEnTimebaseCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalFlags.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcSupportCntrl.h"
#include "TRcTOR866.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Front ends of type 14 sit one channel group further on.
constexpr int32_t FrontEndHighFreq = 14;
constexpr int32_t DemuxTypeTwoTors = 3;
constexpr int32_t TorHardwareFailure = static_cast<int32_t>(0xBFFA4D80u);
constexpr uint32_t StopCheckWaitUs = 1000;
constexpr uint32_t FifoLevelShift = 20;
constexpr uint32_t FifoLevelMask = 0x7;
constexpr uint32_t FifoCorrectionShift = 16;
constexpr uint32_t AlignStep1 = 0x310000;
constexpr uint32_t AlignStep2 = 0xB10000;
constexpr uint32_t AlignStep3 = 0xF10000;
constexpr uint32_t IrqAlignBit = 0x40000;
constexpr uint16_t ProcessingTimeoutBit = 0x8000;

// The result takes the code when it is larger as an unsigned number.
void RaiseTo(DDrStatus& result, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(result.GetCode())) {
        result = DDrStatus(code);
    }
}

} // namespace

GEnBoard::GEnBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardGLT9066(device, iniFile, geoMap), TRcCal(IdBoard_CalGEn),
      m_genDesc(&dynamic_cast<const GEnDesc&>(GetTRcDesc()))
{}

GEnBoard::~GEnBoard() = default;

DDrBoard* GEnBoard::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new GEnBoard(device, iniFile, geoMap);
}

DDrStatus GEnBoard::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                 const Visibility& visibility, int32_t value1, int32_t value2)
{
    // The common control's records and the exerciser's table hold four
    // channels; a descriptor outside them would write past both.
    const int32_t count = GetTRcDesc().GetNbrOfGenChannels();
    if (count < 0 || count > MaxGenChannels) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    m_logFile = &logFile;
    m_common = std::make_unique<GEnCommonCntrl>();
    m_nbrGenChannels = count;
    m_channels.clear();
    m_channels.resize(static_cast<size_t>(count));
    HW_Control* control = GetHW_Control();
    const TRcDesc& desc = GetTRcDesc();
    GEnCaliber& caliber = GetCaliber();
    for (int32_t index = 0; index < count; ++index) {
        TRcChanDesc chanDesc = TRcChannelCntrlA::GetAutoDetectedFe(this, desc, desc, index, value1, value2,
                                                                   GetIsSimulated(), control);
        if (chanDesc.GetFrontEndType() == FrontEndHighFreq) {
            chanDesc = TRcChannelCntrlA::GetAutoDetectedFe(this, desc, desc, index, value1 + count, value2,
                                                           GetIsSimulated(), control);
        }
        m_channels[static_cast<size_t>(index)] = std::make_unique<GEnChannelCntrl>(
            GetParts(), *GetAttrList(), desc, chanDesc, GetIniFile(), control);
    }
    SetChannelDefaults(caliber);
    GetCalPartList().Add(this);
    DDrStatus status = TRcBoardGLT9066::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        Clean();
        return status;
    }
    m_genTimebase = dynamic_cast<GEnTimebaseCntrl*>(GetTimebaseCntrl());
    for (auto& channel : m_channels) {
        channel->AddToLoadLists(control);
    }
    if (desc.GetDemuxType() == DemuxTypeTwoTors) {
        m_tor0 = std::make_unique<TRcTOR866>(*GetAttrList(), GetIniFile(), desc, control, m_genTimebase, 0, 0,
                                             false);
        m_tor1 = std::make_unique<TRcTOR866>(*GetAttrList(), GetIniFile(), desc, control, m_genTimebase, 1, 1,
                                             false);
    }
    return status;
}

DDrStatus GEnBoard::Clean_Child()
{
    m_tor0.reset();
    m_tor1.reset();
    m_channels.clear();
    m_genTimebase = nullptr;
    m_common.reset();
    m_nbrGenChannels = 0;
    return TRcBoardGLT9066::Clean_Child();
}

DDrStatus GEnBoard::Init_Child(const TRcInstrSetup& setup, bool forceFpga)
{
    DDrStatus status = TRcBoardGLT9066::Init_Child(setup, forceFpga);
    HW_ListExec list("GEnBoard::Init");
    for (auto& channel : m_channels) {
        channel->ConfigureForInit(&list);
    }
    status.KeepWorse(list.Execute(GetDevice()));
    return status;
}

DDrStatus GEnBoard::Reset()
{
    DDrStatus status;
    const bool opened = !IsDeviceOpen();
    if (opened) {
        status.KeepWorse(OpenDevice());
    }
    const bool openedWell = opened && status.GetSeverity() < 2;
    const auto closeOpened = [&] {
        if (openedWell) {
            CloseDevice(ClosePlain);
        }
    };
    if (status.GetSeverity() < 2) {
        // InitFPGAs notes the managers' mode before its list runs: a reset
        // that an exception (out of memory) cuts short may have left the
        // FPGAs reset without their managers, or not reset at all.
        try {
            RaiseTo(status, GetHW_Control()->Load("GenReset"));
            HW_ListExec list("GEnBoard::Reset");
            InitFPGAs(list, DcmNormal);
            status.KeepWorse(list.Execute(GetDevice()));
            status.KeepWorse(CheckFPGAs());
        } catch (...) {
            ForgetDcmMode();
            closeOpened();
            throw;
        }
    }
    closeOpened();
    return status;
}

DDrStatus GEnBoard::ResetMemory(const TRcInstrSetup& setup)
{
    DDrStatus status = TRcBoardGLT9066::ResetMemory(setup);
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    const int32_t size = timebase != nullptr ? timebase->GetGenMemory() : m_genDesc->GetGenMemory();
    for (auto& channel : m_channels) {
        status.KeepWorse(channel->ResetMemory(&GetDevice(), size));
    }
    return status;
}

void GEnBoard::AddChannels(ChannelsByNumber& byUserNbr, ChannelsByName& byName, BoardsByNumber& boards)
{
    for (auto& channel : m_channels) {
        const TRcChanDesc& desc = channel->GetChanDesc();
        byUserNbr.try_emplace(desc.GetUserChanNbr(), &desc);
        byName.try_emplace(desc.GetName(), &desc);
        boards.try_emplace(desc.GetUserChanNbr(), this);
    }
    TRcBoardGLT9066::AddChannels(byUserNbr, byName, boards);
}

int32_t GEnBoard::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                                    void* out)
{
    return TRcBoardGLT9066::GetInstrumentInfo(setup, channel, query, out);
}

DDrStatus GEnBoard::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count, int32_t* data,
                                  int32_t write, int32_t space, bool direct)
{
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_TOR && direct) {
        int32_t digitizer = -1;
        int32_t generator = -1;
        const DDrStatus where = WhereIsMyTor(id, &digitizer, &generator);
        if (where.GetSeverity() > 1) {
            return where;
        }
        if (generator >= 0 && generator < m_nbrGenChannels) {
            return m_channels[static_cast<size_t>(generator)]->InternalDeviceIO(id, address, count, data,
                                                                                write, space);
        }
        return TRcBoardGLT9066::LogicDeviceIO(id, address, count, data, write, space, true);
    }
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_FPGA && GetSupportCntrl() != nullptr) {
        return DDrStatus(GetSupportCntrl()->LogicDeviceIO(id, address, count, data, write, space, direct));
    }
    return TRcBoardGLT9066::LogicDeviceIO(id, address, count, data, write, space, direct);
}

DDrSettlingTime GEnBoard::ConfigureForGenSetup(HW_ListExec* list, TRcInstrSetup& setup, TRcBoardConfA* conf)
{
    DDrSettlingTime settling;
    const GEnCaliber& caliber = GetCaliber();
    HW_ListExec preSetup("GenPreSetup");
    if (m_genTimebase != nullptr) {
        settling |= m_genTimebase->ConfigureForGenPreSetup(&preSetup, setup, *m_common, caliber);
    }
    for (auto& channel : m_channels) {
        settling |= channel->ConfigureForGenPreSetup(&preSetup, setup, *m_common, caliber);
    }
    preSetup.Execute(GetDevice());

    settling |= TRcBoardGLT9066::ConfigureForGenSetup(list, setup, conf);
    m_setupWrites = DDrStatus();
    for (auto& channel : m_channels) {
        DDrStatus written;
        settling |= channel->ConfigureForGenSetup(list, setup, *m_common, caliber, written);
        m_setupWrites.KeepWorse(written);
    }
    if (m_genTimebase != nullptr) {
        settling |= m_genTimebase->ConfigureForGenSetup(list, setup, *m_common, caliber);
    }
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    if (timebase != nullptr && timebase->GetOutputMode() == GEnTimebaseSetup::OutputFpga) {
        InitFPGAs(*list, DcmNormal);
    }
    if (GEnFpgaCntrl* fpga = GetGenFpgaCntrl()) {
        fpga->ConfigureForGenSetup(list, setup);
    }
    return settling;
}

DDrStatus GEnBoard::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    TRcBoardGLT9066::ConfigureForGenStart(list, setup);
    if (m_genTimebase != nullptr) {
        m_genTimebase->ConfigureForGenStart(list, setup);
    }
    for (auto& channel : m_channels) {
        channel->ConfigureForGenStart(list, setup);
    }
    if (GEnFpgaCntrl* fpga = GetGenFpgaCntrl()) {
        fpga->ConfigureForGenStart(list, setup);
    }
    return DDrStatus();
}

DDrStatus GEnBoard::ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup)
{
    if (m_genTimebase != nullptr) {
        m_genTimebase->ConfigureForGenCheck(list, setup);
    }
    for (auto& channel : m_channels) {
        channel->ConfigureForGenCheck(list, setup);
    }
    GEnFpgaCntrl* fpga = GetGenFpgaCntrl();
    return fpga != nullptr ? DDrStatus(fpga->ConfigureForGenCheck(list, setup)) : DDrStatus();
}

DDrStatus GEnBoard::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    TRcBoardGLT9066::ConfigureForGenStop(list, setup);
    if (m_genTimebase != nullptr) {
        m_genTimebase->ConfigureForGenStop(list, setup);
    }
    GEnFpgaCntrl* fpga = GetGenFpgaCntrl();
    const DDrStatus result =
        fpga != nullptr ? DDrStatus(fpga->ConfigureForGenStop(list, setup)) : DDrStatus();
    for (auto& channel : m_channels) {
        channel->ConfigureForGenStop(list, setup);
    }
    return result;
}

DDrStatus GEnBoard::GenerationStart(TRcInstrSetup& setup, TRcBoardConfA* conf, int32_t startType,
                                    bool checkFifo)
{
    DDrStatus result;
    HW_ListExec genSetup("GenSetup");
    HW_ListExec genStart("GenStart");
    HW_ListExec genCheck("GenCheck");
    DDrSettlingTime settling;
    // In FPGA output mode the setup list resets the FPGAs and sets their
    // clock managers, whose mode InitFPGAs notes before the list runs: a
    // setup that an exception (out of memory) cuts short leaves them unset
    // or as they were.
    try {
        settling = ConfigureForGenSetup(&genSetup, setup, conf);
        result.KeepWorse(genSetup.Execute(GetDevice()));
    } catch (...) {
        const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
        if (timebase != nullptr && timebase->GetOutputMode() == GEnTimebaseSetup::OutputFpga) {
            ForgetDcmMode();
        }
        throw;
    }
    // The setup writes the waveform memory at once: a write that never
    // reached the module leaves it generating what its memory held before.
    if (m_setupWrites.GetSeverity() >= 2) {
        result.KeepWorse(m_setupWrites);
    }
    if (startType == GenStartReload && m_genTimebase != nullptr) {
        RaiseTo(result, m_genTimebase->ConfigureForGenClockOn(&genStart, setup));
    }
    settling |= MinStartSettlingUs;
    SleepAWhile(settling);
    if (startType != GenStartRun) {
        result.KeepWorse(genStart.Execute(GetDevice()));
        result.KeepWorse(MezzIOGenChange(&setup));
        return result;
    }
    RaiseTo(result, ConfigureForGenStart(&genStart, setup).GetCode());
    // A start or check that never reached the module must not read as a
    // running generation.
    const DDrStatus started = genStart.Execute(GetDevice());
    result.KeepWorse(MezzIOGenChange(&setup));
    RaiseTo(result, ConfigureForGenCheck(&genCheck, setup).GetCode());
    const DDrStatus checked = genCheck.Execute(GetDevice());
    if (started.GetSeverity() >= 2) {
        result.KeepWorse(started);
    }
    if (checked.GetSeverity() >= 2) {
        result.KeepWorse(checked);
    }
    if (checkFifo) {
        bool anyEnabled = false;
        for (int32_t index = 0; index < m_nbrGenChannels; ++index) {
            const GEnChannelSetup* channel = setup.GetSetupOfGEnChannel_IntNb(GetBoardId(), index);
            anyEnabled = anyEnabled || (channel != nullptr && channel->GetOutputEnabled());
        }
        RaiseTo(result, CheckDacFifo(!anyEnabled));
    }
    return result;
}

DDrStatus GEnBoard::GenerationStop(const TRcInstrSetup& setup)
{
    DDrStatus result;
    HW_ListExec stop("GenStop");
    ConfigureForGenStop(&stop, setup);
    result.KeepWorse(stop.Execute(GetDevice()));
    uint32_t control13 = 0;
    HW_ListExec check("GenCheckStop");
    Wait1us(check, StopCheckWaitUs);
    if (m_genTimebase != nullptr) {
        Read(check, m_genTimebase->GetRegControl13(), &control13);
    }
    result.KeepWorse(check.Execute(GetDevice()));
    if ((control13 & RunningSequencerBits) != 0 && !GetIsSimulated()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "The card did not stop correctly.\nReported status (0x330) is 0x%08X", control13);
        static bool once = true;
        UTlFunc::_assert_HW("valueReg13.b.acqSeqState == 0 && valueReg13.b.genSeqState == 0",
                            "Products/DeviceDrivers/ZoKOB/GEnBoard", 559, message, once);
        if (static_cast<uint32_t>(result.GetCode()) <= static_cast<uint32_t>(TorHardwareFailure) - 1) {
            result = DDrStatus(MORVANE_ERROR_HW_FAILURE);
        }
    }
    return result;
}

DDrStatus GEnBoard::GenerationRunning(bool* running)
{
    bool answer = false;
    const DDrStatus status =
        m_genTimebase != nullptr ? m_genTimebase->IsGenerationRunning(&answer) : DDrStatus();
    if (running != nullptr && status.GetSeverity() < 2) {
        *running = answer;
    }
    return status;
}

int32_t GEnBoard::GenerationForceTrigger()
{
    HW_ListExec list("GenTrigger");
    for (auto& channel : m_channels) {
        channel->ConfigureForGenTrigger(&list);
    }
    return list.Execute(GetDevice()).GetCode();
}

uint32_t GEnBoard::FifoCorrection(uint32_t level)
{
    static constexpr uint32_t table[] = {2, 3, 3, 0, 0, 1, 1, 2};
    return table[level & FifoLevelMask];
}

int32_t GEnBoard::CheckDacFifo(bool autoAlign)
{
    std::vector<uint32_t> values(m_channels.size(), 0);
    HW_ListExec read("ReadDacFifo");
    for (size_t index = 0; index < m_channels.size(); ++index) {
        ReadFE(read, m_channels[index]->GetDac().Reg(GEnDAC_AD973x::SynchControl1), &values[index]);
    }
    // A read that failed left its word as the 0 put there before, which reads
    // as level 0: no level was seen, so none is corrected.
    const bool levelsRead = read.Execute(GetDevice()).GetSeverity() <= 1;
    HW_ListExec correct("CorrectDacFifo");
    for (size_t index = 0; levelsRead && index < m_channels.size(); ++index) {
        const uint32_t level = (values[index] >> FifoLevelShift) & FifoLevelMask;
        if (level != 3 && level != 4) {
            WriteFE(correct, m_channels[index]->GetDac().Reg(GEnDAC_AD973x::SynchControl1),
                    (FifoCorrection(level) & 3u) << FifoCorrectionShift);
        }
    }
    if (correct.Size() > 0) {
        correct.Execute(GetDevice());
    }
    if (autoAlign) {
        HW_ListExec align("AutoDacFifo");
        for (auto& channel : m_channels) {
            GEnDAC_AD973x& dac = channel->GetDac();
            HW_Reg32Bit& irq = dac.Reg(GEnDAC_AD973x::Irq);
            WriteFE(align, dac.Reg(GEnDAC_AD973x::SynchControl2), AlignStep1);
            WriteFE(align, dac.Reg(GEnDAC_AD973x::SynchControl2), AlignStep2);
            WriteFE(align, irq, irq.RequestedVal() | IrqAlignBit);
            WriteFE(align, dac.Reg(GEnDAC_AD973x::SynchControl2), AlignStep3);
            WriteFE(align, irq, irq.RequestedVal() & ~IrqAlignBit);
        }
        align.Execute(GetDevice());
    }
    return 0;
}

int32_t GEnBoard::WriteWform(const TRcChanDesc& channel, int32_t, uint32_t nbrSamples,
                             const GEnTimebaseSetup&, const int16_t* samples)
{
    const int32_t index = channel.GetIntChanNbr();
    if (index < 0 || index >= m_nbrGenChannels || (samples == nullptr && nbrSamples > 0)) {
        return VI_ERROR_PARAMETER1;
    }
    GEnChannelCntrl& control = *m_channels[static_cast<size_t>(index)];
    uint32_t port = 0;
    // Samples sent after a preparation the module never got would land
    // where the memory's address last stood.
    const DDrStatus prepared = control.PrepareForGEnDataWrite(port);
    if (prepared.GetSeverity() >= 2) {
        return prepared.GetCode();
    }
    const std::vector<uint32_t> words =
        GEnChannelCntrl::PackSamples(std::vector<int16_t>(samples, samples + nbrSamples));
    return GetHW_Control()->WriteFixedAddress(port, words.data(), words.size()).GetCode();
}

int32_t GEnBoard::WaitForProcessingEnd(int32_t timeoutMs)
{
    const auto clamped = static_cast<uint32_t>(std::clamp(timeoutMs, 0, MaxProcessingWaitMs));
    uint32_t word = 0;
    // A wait that failed leaves the word unwritten: its error is the answer.
    const DDrStatus waited = GetDevice().WaitForProcessingEnd(clamped, &word);
    if (waited.GetSeverity() >= 2) {
        return waited.GetCode();
    }
    return (static_cast<uint16_t>(word) & ProcessingTimeoutBit) != 0 ? MORVANE_ERROR_PROC_TIMEOUT : 0;
}

const TRcChanDesc* GEnBoard::GetGenChanDesc(int32_t index) const
{
    const int32_t count = std::min(m_nbrGenChannels, m_genDesc->GetNbrOfGenChannels());
    if (count <= 0) {
        return nullptr;
    }
    return &m_channels[static_cast<size_t>(std::clamp(index, 0, count - 1))]->GetChanDesc();
}

TRcTOR866* GEnBoard::GetMemoryController(int32_t index) const
{
    return index == 0 ? m_tor0.get() : index == 1 ? m_tor1.get() : nullptr;
}

DDrStatus GEnBoard::GetVersion(int32_t item, int32_t* out)
{
    if (item == 3 && out != nullptr) {
        *out = m_genDesc->GetGenVersion();
        return DDrStatus();
    }
    return TRcBoardGLT9066::GetVersion(item, out);
}

TRcCalStatus GEnBoard::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                 TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t, double,
                                 DDrCalProgress& progress)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    GEnCalibrationOptions options = GEnCalibrationOptions::Default;
    options.SetStartStopClock(flags.GetType() == 2 || flags.GetType() == 9);
    // The calibration drives the instrument's calibration setup, as the
    // service it is given does: the user's settings stay as the user left
    // them, and the instrument loads them again once the calibration ends.
    const TRcInstr* instrument = measures.GetInstrP();
    TRcInstrSetup* setup =
        instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupCalibration) : nullptr;
    const TRcInstrSetup* user = measures.GetUserSetupP();
    if (setup == nullptr || user == nullptr) {
        // No instrument bound to the measurement service: nothing to drive.
        result |= DDrStatus(MORVANE_ERROR_CALIBRATION_FAILED);
        return result;
    }
    // The generator timebase starts from the user's, as the channels do, so
    // that a calibration on the start/stop clock codes the user's frequency.
    if (GEnTimebaseSetup* timebase = setup->GetGEnTimebaseSetup(); timebase != nullptr && setup != user) {
        if (const GEnTimebaseSetup* source = user->GetGEnTimebaseSetup(); source != nullptr) {
            timebase->Copy(*source);
        }
    }
    GEnCaliber copy = GetCaliber();
    UTlLogFile& log = m_logFile != nullptr ? *m_logFile : logFile;
    result |= GEnCalibrate(log, progress, &copy, *this, *setup, measures.GetBoardConf(), options);
    SetCaliber(copy);
    return result;
}

void GEnBoard::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    GEnCaliber fresh;
    SetChannelDefaults(fresh);
    SetCaliber(fresh);
}

void GEnBoard::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    GetCaliber().CalCsvOutput(setup, logFile);
}

DDrStatus GEnBoard::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return GetCaliber().CalSaveTo(buffer);
}

DDrStatus GEnBoard::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return GetCaliber().CalLoadFrom(buffer);
}

void GEnBoard::SetChannelDefaults(GEnCaliber& caliber) const
{
    for (int32_t index = 0; index < m_nbrGenChannels; ++index) {
        const auto key = static_cast<uint32_t>(index);
        caliber.GetDMYRecords()[key] = TRcTor866CaliberDMY();
        caliber.GetSampleDelays()[key] = GEnDac973xCaliberSD{DefaultSampleDelay};
    }
}
