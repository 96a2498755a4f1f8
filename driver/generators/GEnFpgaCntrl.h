#pragma once

#include "DDrBoardId.h"
#include "DDrSettlingTime.h"
#include "GEnMemoryDDR2Caliber.h"

#include <array>
#include <cstdint>

class DDrFpgaFirmwareGltProc;
class GEnCaliber;
class GEnChannelSetup;
class HW_ListExec;
class TRcDesc;
class TRcInstrSetup;
class UTlAttrList;

// The FPGA generation of a third-generation generator board: in the output
// mode "FGPA Generation" the processing FPGA's generator cores synthesise
// the waveform. It computes the cores' phase increments from the channels'
// FPGA frequencies and writes the sequences that start and stop them in the
// chosen mode. It keeps copies of the board's two DDR2 calibration records.
class GEnFpgaCntrl
{
public:
    static constexpr int32_t OutputFpga = 501;
    static constexpr int32_t ModeDds = 0;
    static constexpr int32_t ModeRepeat = 1;
    static constexpr int32_t ModeManual = 2;
    static constexpr int32_t ModeDualTone = 3;
    static constexpr int32_t ModeVornellDds = 501;
    static constexpr int32_t ModeVornellDualTone = 502;
    static constexpr int32_t NoIncrement = -1;
    static constexpr int32_t VornellThirdControl = 29203;

    GEnFpgaCntrl(UTlAttrList& attrList, const TRcDesc& desc, const DDrBoardId& board,
                 DDrFpgaFirmwareGltProc* firmware);

    int32_t SetCaliber(const GEnCaliber& caliber);
    // Computes the increments; writes no register.
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);

    // The phase increment of a frequency on a sample clock: in modes 0 and
    // 3 trunc(f 2^29 / (fs/4)) limited to 0 ... 0x1FFFFFFE; in modes 501 and
    // 502 the low 32 bits of trunc(f 2^31 / (fs/4)) as a 64-bit integer,
    // limited to at most 0xFFFFFFFD. A quotient that is not a number gives 0.
    static int32_t Increment(int32_t fpgaMode, double frequency, double sampleClock);

    int32_t GetOutputMode() const { return m_outputMode; }
    int32_t GetFpgaMode() const { return m_fpgaMode; }
    int32_t GetIncrement(int32_t channel) const { return m_increments[static_cast<size_t>(channel & 1)]; }
    int32_t GetThirdControl(int32_t channel) const
    {
        return m_thirdControls[static_cast<size_t>(channel & 1)];
    }
    const GEnMemoryDDR2Caliber& GetDDR2(int32_t memory) const
    {
        return m_ddr2[static_cast<size_t>(memory & 1)];
    }

private:
    const GEnChannelSetup* Channel(const TRcInstrSetup& setup, int32_t channel) const;
    // Holds the core in reset with the interpolation flag, then releases
    // the flag word: the control word is primed.
    void Prime(HW_ListExec& list, int32_t reg, bool interpolated) const;
    void Write(HW_ListExec& list, int32_t reg, uint32_t value) const;
    void StartSingle(HW_ListExec& list, const GEnChannelSetup* first, const GEnChannelSetup* second) const;
    void StartCore(HW_ListExec& list, int32_t control, int32_t third, int32_t increment, int32_t channel,
                   bool interpolated) const;
    void StartDual(HW_ListExec& list, bool interpolated0, bool interpolated1) const;
    void StartRepeat(HW_ListExec& list, bool interpolated) const;

    DDrBoardId m_board;
    DDrFpgaFirmwareGltProc* m_firmware;
    std::array<GEnMemoryDDR2Caliber, 2> m_ddr2{};
    int32_t m_outputMode = 0;
    int32_t m_fpgaMode = 0;
    std::array<int32_t, 2> m_increments{NoIncrement, NoIncrement};
    std::array<int32_t, 2> m_thirdControls{};
};
