#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "GEnStdFuncParams.h"
#include "TRcChannelCntrlA.h"
#include "UTlAttrLong.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DDrDevice;
class DDrLogicDevId;
class GEnCaliber;
class GEnChannelSetup;
class GEnCommonCntrl;
class GEnDAC_AD973x;
class GEnTOR866Cntrl;
class GEnTimebaseSetup;
class HW_Reg32BitRO;
class TRcDesc;
class TRcTOR866;
class UTlIniFile;

// The private register holder of the generator channel control.
class GEnChannelRegistersStd
{
protected:
    ~GEnChannelRegistersStd() = default;
};

// The board part of one third-generation generator channel: its DAC, its
// acquisition-memory controller with the generator control, its interrupt
// status register and the data-delay limits the delay calibration found
// for each of the 20 data bits. For the standard-function output it
// computes a waveform of whole periods and writes it into the channel's
// memory.
class GEnChannelCntrl : public TRcChannelCntrlA, private GEnChannelRegistersStd
{
public:
    static constexpr int32_t DacBlockBase = 0x4300;
    static constexpr int32_t NbrDmyBits = 20;
    // The longest standard waveform in blocks of 8 samples: the blocks from
    // 0x3FF0 on hold the flat segment the memory controller plays before the
    // waveform, written after it, so a longer buffer would play the flat
    // segment's zeros inside every period (130944 samples, the longest
    // arbitrary waveform too).
    static constexpr int32_t MaxBlocks = 0x3FF0;
    static constexpr uint32_t SettlingMicroseconds = 100;
    static constexpr int32_t NoDmyValue = static_cast<int32_t>(0x80000000u);

    GEnChannelCntrl(DDrPartList& parts, UTlAttrList& attrList, const TRcDesc& desc,
                    const TRcChanDesc& chanDesc, const UTlIniFile& ini, HW_Control* control);
    ~GEnChannelCntrl() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup) override;
    using TRcChannelCntrlA::ConfigureForGenSetup;
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup) override;
    int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup) override;
    int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup) override;
    int32_t GetCPLDInfo(int32_t item) override;
    DDrStatus RetrieveCPLDValues() override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;

    DDrSettlingTime ConfigureForGenPreSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                            const GEnCommonCntrl& common, const GEnCaliber& caliber);
    // Fills the channel's record of the common control and codes the
    // channel for the setup; status takes the worse of the standard
    // waveform's memory write and the memory controller's writes, so that
    // a waveform that never reached the memory is not reported as loaded.
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         GEnCommonCntrl& common, const GEnCaliber& caliber,
                                         DDrStatus& status);
    DDrSettlingTime ConfigureForInit(HW_ListExec* list);
    DDrStatus ConfigureForGenTrigger(HW_ListExec* list);

    DDrStatus ResetMemory(DDrDevice* device, int32_t size);
    DDrStatus PrepareForGEnDataWrite(uint32_t& port);
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t address, uint32_t count, int32_t* data,
                               int32_t direction, int32_t type);
    void ForcedTriggerSet();
    int32_t GetDataDestinationPattern() const { return 0; }
    int32_t GetFormattedPortAddress() const { return 0; }

    // Bits outside 0 to 19 are ignored.
    void SetDmyMinMax(int32_t bit, int32_t minimum, int32_t maximum);
    int32_t GetDmyMin(int32_t bit) const;
    int32_t GetDmyMax(int32_t bit) const;

    // The buffer of 8 n samples (n up to MaxBlocks) that holds the closest to a
    // whole number of periods.
    static GEnStdFuncParams ComputeStandardWaveformParams(const GEnChannelSetup& channel,
                                                          const GEnTimebaseSetup& timebase);
    // The samples of the standard function, as they go to the memory.
    static std::vector<int16_t> SynthesizeStandardWaveform(const GEnChannelSetup& channel,
                                                           const GEnTimebaseSetup& timebase);
    // Two samples a word, sample 2k in bits 0-15; an odd count's last word
    // has zeros in bits 16-31.
    static std::vector<uint32_t> PackSamples(const std::vector<int16_t>& samples);
    DDrStatus GenerateStandardWaveform(const GEnChannelSetup& channel, const GEnTimebaseSetup& timebase);

    GEnDAC_AD973x& GetDac() const { return *m_dac; }
    TRcTOR866& GetTor() const { return *m_tor; }

private:
    void RemoveDmyAttributes();
    static bool IsDmyBit(int32_t bit) { return bit >= 0 && bit < NbrDmyBits; }

    HW_Control* m_control;
    UTlAttrList& m_attrList;
    std::unique_ptr<GEnDAC_AD973x> m_dac;
    std::unique_ptr<TRcTOR866> m_tor;
    std::unique_ptr<HW_Reg32BitRO> m_interruptStatus;
    std::unique_ptr<GEnTOR866Cntrl> m_genCntrl;
    std::vector<std::unique_ptr<UTlAttrLong>> m_dmyMin;
    std::vector<std::unique_ptr<UTlAttrLong>> m_dmyMax;
};
