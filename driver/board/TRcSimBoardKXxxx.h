#pragma once

#include "TRcSimBoardA.h"

#include <cstdint>
#include <memory>

class TRcDesc;

namespace pcimodel {
class SerialEepromSpi;
}

// The register model of the simulated PCI digitizers of the families that
// have no simulated board of their own: it keeps the words written to the
// channel-mask, demultiplexer, mezzanine, acquisition and path-selector
// registers, answers the board-capability and two status reads, and picks
// from those words the input a data read at the formatted data ports
// serves. Until the driver writes them, reads serve channel 0. The
// segment write counters of the memory controllers read 0: the board acquires
// nothing of its own, so none of its segments was written. Boards of
// the descriptor kinds that keep data in a second EEPROM have a blank one
// behind SpiEepromAddress that answers the SPI instructions at once.
class TRcSimBoardKXxxx : public TRcSimBoardA
{
public:
    static constexpr uint32_t ChannelMaskAddress = 0x308;
    static constexpr uint32_t DemuxAddress = 0x408;
    static constexpr uint32_t SelectorAddress = 0xB00;
    static constexpr uint32_t CapabilitiesAddress = 0x31C;
    static constexpr uint32_t Capabilities = 0xC0030000;
    static constexpr uint32_t StatusAddress = 0x1058;
    static constexpr uint32_t SpiEepromAddress = 0xB14;
    // The segment write counter of the first acquisition-memory controller;
    // those of the others follow 0x100 apart.
    static constexpr uint32_t SegmentCounterAddress = 0x10D8;
    static constexpr uint32_t SegmentCounterStride = 0x100;
    static constexpr uint32_t SegmentCounters = 8;

    TRcSimBoardKXxxx(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                     const UTlIniFile& iniFile);
    ~TRcSimBoardKXxxx() override;

    // The simulated board of the families without one of their own; none
    // for a model whose descriptor is not a digitizer descriptor.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    // Null when the model's descriptor is not a digitizer descriptor.
    const TRcDesc* GetTRcDesc() const { return m_desc; }
    uint32_t GetChannelMask() const { return m_channelMask; }
    uint32_t GetSelectorWord() const { return m_selectorWord; }
    uint32_t GetDemuxWord() const { return m_demuxWord; }
    uint32_t GetMezzanineWord() const { return m_mezzanineWord; }
    uint32_t GetAcquisitionWord() const { return m_acquisitionWord; }
    // Null on boards without a second EEPROM.
    pcimodel::SerialEepromSpi* GetSecondEeprom() const { return m_secondEeprom.get(); }

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;
    int32_t ComputeNbrSamplesPerLong() const override;
    int32_t ComputeReadChannel(uint32_t address) const override;

private:
    const TRcDesc* m_desc;
    std::unique_ptr<pcimodel::SerialEepromSpi> m_secondEeprom;
    uint32_t m_selectorWord = 0xFFFFFFFF;
    uint32_t m_demuxWord = 0xFFFFFFFF;
    uint32_t m_mezzanineWord = 0xFFFFFFFF;
    uint32_t m_acquisitionWord = 0xFFFFFFFF;
    uint32_t m_channelMask = 1;
};
