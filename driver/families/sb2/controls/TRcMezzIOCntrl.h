#pragma once

#include "DDrPart.h"
#include "DDrSettlingTime.h"
#include "TRcMezzIORegisters.h"

#include <array>
#include <cstdint>

class DDrLogicDevFpgaGltProc;
class HW_Control;
class HW_ListExec;
class HW_RegisterA;
class TRcDescBoardA;
class TRcMezzIOSetup;

// The mezzanine I/O of a GLT9066 board: acquires a block of samples from
// one or two of its ADCs through the processing FPGA, and programs the
// mezzanine's DAC generator (mode, fixed value, period, DDS frequency).
class TRcMezzIOCntrl : public DDrPart, public TRcMezzIORegisters
{
public:
    static constexpr int32_t MaxAdcs = 2;
    // Polls of the FIFO's FULL bit after the first.
    static constexpr int32_t MaxFullPolls = 100;

    TRcMezzIOCntrl(const TRcDescBoardA& desc, HW_Control* control, DDrPartList& parts,
                   DDrLogicDevFpgaGltProc* fpga);
    ~TRcMezzIOCntrl() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    // Acquires on every ADC and reads the first buffer, and the second for
    // a dual request. A FIFO that never fills gives the acquisition
    // time-out; the data are read all the same.
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;

    void MezzIOGenChange(HW_ListExec& list, const TRcMezzIOSetup& setup);

    int32_t GetNbrAdcs() const { return m_nbrAdcs; }

    // The DDS word of a sine frequency: floor(frequency 2^29 / auxiliary DAC
    // frequency), rounded and clipped to a signed 32-bit value; a quotient
    // that is not a finite number (no auxiliary frequency) gives 0.
    static uint32_t DdsWord(double frequency, double auxiliary);

private:
    DDrStatus Execute(HW_ListExec& list) const;
    void ConfigAdc(HW_ListExec& list, int32_t adc);
    void CheckAdc(int32_t adc) const;
    DDrStatus WaitForEndThenDisableAdc(HW_ListExec& list, int32_t adc);
    DDrStatus ReadBuffer(HW_ListExec& list, uint32_t buffer, int32_t* data, const DDrPartIO& request);
    bool IsSimulated() const;

    HW_Control* m_control;
    DDrLogicDevFpgaGltProc* m_fpga;
    std::array<HW_RegisterA*, MaxAdcs> m_adcCs{};
    HW_RegisterA* m_userAdcDacCs;
    HW_RegisterA* m_dcmCs;
    HW_RegisterA* m_dacCs;
    HW_RegisterA* m_dacDds;
    HW_RegisterA* m_indBufId;
    int32_t m_nbrAdcs;
    std::array<uint32_t, MaxAdcs> m_adcStatus{};
};
