#pragma once

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvFPGARegConf.h"
#include "MvStatusCodes.h"
#include "TRcADC12Bits_ADS5463.h"
#include "TRcChannelCntrlA.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"

#include <cstdint>
#include <list>
#include <memory>

class TRcDescBoardA;
class UTlIniFile;

// What the FRT1066 and FRT9566 channel controls share: the channel's
// ADS5463 converter, on the first channel of each mezzanine its clock part
// and identification register, on the channels that head part of the
// board the mezzanine FPGA. Clock is the mezzanine's clock part, Fpga its
// FPGA logic device.
template <typename Clock, typename Fpga> class TRcChannelCntrlMezzFRT : public TRcChannelCntrlA
{
public:
    // Where the mezzanine FPGA of a channel sits: none, or its register
    // configuration and logic-device number.
    struct FpgaPlace
    {
        bool present = false;
        MvFPGARegConf regConf = 0;
        int32_t number = 0;
    };

    static constexpr int32_t ChannelsPerMezzanine = 4;
    static constexpr int32_t IdRegisterOffset = 28;

    TRcChannelCntrlMezzFRT(DDrPartList& parts, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                           const TRcChanDesc& chanDesc, HW_Control* control, const FpgaPlace& fpga)
        : TRcChannelCntrlA(parts, "To Be Done", 0, 0, 0, 0, 0, chanDesc), m_control(control)
    {
        const int32_t position = chanDesc.GetPhysicalPosition();
        if (position % ChannelsPerMezzanine == 0) {
            m_idRegister = std::make_unique<HW_Reg32BitRO>(
                control, position < ChannelsPerMezzanine ? "Mezzanine Id" : "Mezzanine 2 Id",
                chanDesc.GetMezzanineAddress() + IdRegisterOffset);
        }
        m_adc = std::make_unique<TRcADC12Bits_ADS5463>(parts, ini, boardDesc, chanDesc, control);
        if (position % ChannelsPerMezzanine == 0) {
            m_clock = std::make_unique<Clock>(parts, ini, boardDesc, chanDesc, control);
        }
        if (fpga.present) {
            m_fpga = std::make_unique<Fpga>(control, fpga.regConf, fpga.number);
        }
    }

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override
    {
        DDrStatus status = m_adc->Power(list, state);
        if (m_clock) {
            status.KeepWorse(m_clock->Power(list, state));
        }
        return status;
    }
    DDrStatus Init(HW_ListExec& list) override
    {
        DDrStatus status = m_adc->Init(list);
        if (m_clock) {
            status.KeepWorse(m_clock->Init(list));
        }
        if (m_fpga && m_fpga->GetFirmwareP() != nullptr) {
            status.KeepWorse(m_fpga->GetFirmwareP()->Init(list));
        }
        return status;
    }
    DDrStatus Reset(HW_ListExec& list) override
    {
        DDrStatus status = m_adc->Reset(list);
        if (m_clock) {
            status.KeepWorse(m_clock->Reset(list));
        }
        return status;
    }
    DDrStatus DeviceIO(DDrPartIO&) override { return DDrStatus(); }
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override
    {
        DDrStatus status = m_adc->GetRegisters(registers);
        if (m_clock) {
            status.KeepWorse(m_clock->GetRegisters(registers));
        }
        return status;
    }
    // The clock part's configuration, the list executed at once, then the
    // mezzanine FPGA's full load; a failed execution shows in the result,
    // since the FPGA then loads over a clock that never reached the
    // mezzanine.
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override
    {
        DDrStatus status;
        if (m_clock) {
            status.KeepWorse(m_clock->Config(list, setup));
        }
        status.KeepWorse(list.Execute(m_control->GetDevice()));
        list.Clear();
        if (m_fpga) {
            status.KeepWorse(LoadFpga(*m_fpga, IsInternalClock(setup)));
        }
        status.KeepWorse(ConfFullMezzanine(setup, conf));
        return status;
    }
    void AddToLoadLists(HW_Control* control) override { m_adc->AddToLoadLists(control); }
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup&, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override
    {
        return m_adc->ConfigureForNewSetup(channel, luv, conf, calibrator);
    }
    int32_t GetCPLDInfo(int32_t item) override
    {
        if (!m_idRegister || (item != 0 && item != 1)) {
            return -1;
        }
        // A refused read gives no field, where its word would pass for
        // mezzanine type 0.
        uint32_t value = 0;
        if (GetCPLDReg(m_control, m_idRegister.get(), &value).GetSeverity() > 1) {
            return -1;
        }
        return static_cast<int32_t>(item == 0 ? (value >> 16) & 0xFFu : (value >> 24) & 0x1Fu);
    }
    DDrStatus RetrieveCPLDValues() override { return DDrStatus(); }
    HW_RegisterA* SetRawTrigLevel(int32_t, int32_t) override { return nullptr; }
    DDrStatus SwitchToSafe1MOhm() override { return DDrStatus(); }
    DDrStatus TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit, int32_t,
                           int32_t, int32_t, int32_t, int32_t*, double*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    // The mezzanine firmware's main status; a channel without the FPGA has
    // none to read.
    DDrStatus ReadMainStatus(uint32_t* value)
    {
        if (!m_fpga || m_fpga->GetFirmwareP() == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return m_fpga->GetFirmwareP()->ReadMainStatus(value);
    }
    // The pattern goes to the firmware when the channel has it.
    DDrStatus SetTestPattern(int32_t pattern)
    {
        if (m_fpga && m_fpga->GetFirmwareP() != nullptr) {
            m_fpga->GetFirmwareP()->SetTestPattern(pattern);
        }
        return DDrStatus();
    }

    TRcADC12Bits_ADS5463* GetAdc() const { return m_adc.get(); }
    Clock* GetClock() const { return m_clock.get(); }
    Fpga* GetFpga() const { return m_fpga.get(); }
    HW_Reg32BitRO* GetIdRegister() const { return m_idRegister.get(); }

protected:
    // The member's own steps after the FPGA's full load.
    virtual DDrStatus ConfFullMezzanine(const TRcInstrSetup&, const TRcBoardConfA&) { return DDrStatus(); }
    virtual DDrStatus LoadFpga(Fpga& fpga, bool internalClock) = 0;

    HW_Control* m_control;

private:
    static bool IsInternalClock(const TRcInstrSetup& setup)
    {
        const TRcTbSetup* tb = setup.GetTbSetup();
        return tb != nullptr && tb->GetClockState(UTlVar::Status::Coherent) == static_cast<MvCkState>(0);
    }

    std::unique_ptr<HW_Reg32BitRO> m_idRegister;
    std::unique_ptr<TRcADC12Bits_ADS5463> m_adc;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Fpga> m_fpga;
};
