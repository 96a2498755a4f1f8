#pragma once

#include "TRcSimBoardKXxxx.h"

#include <array>
#include <cstdint>
#include <memory>

// The simulated module of the HQxxx averagers: the register model of the
// family's digitizers, and of each averager FPGA the counts an averaging
// load sets. A simulated acquisition is over as soon as it starts, so the
// averaging-position registers answer the position of the last trigger of
// those counts: last waveform, last segment, last round robin. Before any
// load they answer the first position. A read of an FPGA's port in the
// descriptor mode or a sums mode is the generic ramp counted from the
// port's address (in bytes), so that the descriptors and sums of a later
// segment or sample read alone are those a read from the first gives there.
// The standard averaging design (averager variant 0) reads its sums at the
// data port and its descriptors at the parameter port from the address of
// its address register; there the ramp counts from that address too. The
// FPGAs' registers lie where the module's register configuration puts them;
// those of the ping-pong design answer as the family's digitizers do.
class TRcSimBoardHQxxx : public TRcSimBoardKXxxx
{
public:
    // The averager FPGAs' registers: 256 words from 0x2000, 0x400 bytes
    // apart per FPGA.
    static constexpr uint32_t FpgaBase = 0x2000;
    static constexpr uint32_t FpgaStride = 0x400;
    static constexpr int32_t MaxFpgas = 4;
    // The port, its address (in bytes) and its mode; mode 1 reads the
    // segment descriptors, the others here the sums and their 16-bit
    // halves, two a word.
    static constexpr int32_t RegPort = 0;
    static constexpr int32_t RegPortAddress = 1;
    static constexpr int32_t RegPortMode = 2;
    static constexpr uint32_t PortDescriptors = 1;
    static constexpr uint32_t PortSums = 0x100;
    static constexpr uint32_t PortLowHalves = 0x200;
    static constexpr uint32_t PortHighHalves = 0x300;
    // The averaging position: waveform, segment and round robin.
    static constexpr int32_t RegPosWaveform = 12;
    // The counts less one: round robins, segments and waveforms.
    static constexpr int32_t RegRoundRobins = 51;
    static constexpr int32_t RegSegments = 52;
    static constexpr int32_t RegWaveforms = 53;
    // The registers of register configuration 0: 16 words from 0xC40,
    // 0x80 bytes apart per FPGA.
    static constexpr uint32_t SmallFpgaBase = 0xC40;
    static constexpr uint32_t SmallFpgaStride = 0x80;
    static constexpr uint32_t SmallFpgaRegisters = 16;
    // The standard design's address register, its data port and its
    // parameter port, which reads the descriptors; the address's top bits
    // choose what the ports reach, the descriptor bit the descriptors.
    static constexpr int32_t RegStdAddress = 4;
    static constexpr int32_t RegStdData = 5;
    static constexpr int32_t RegStdParameters = 15;
    static constexpr uint32_t StdAccessMask = 0x1C000000;
    static constexpr uint32_t StdDescriptorAccess = 0x04000000;

    TRcSimBoardHQxxx(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                     const UTlIniFile& iniFile);

    // None for a model whose descriptor is not a digitizer descriptor.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    static uint32_t RegisterAddress(int32_t fpga, int32_t number);

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;

private:
    // The FPGA and register number of an address, or false.
    bool Locate(uint32_t address, int32_t* fpga, int32_t* number) const;
    // The byte address of the averager memory a read at register `number`
    // of `fpga` starts from, or false when the read reaches none.
    bool MemoryAddress(int32_t fpga, int32_t number, uint32_t* address) const;

    enum class Design
    {
        PingPong,
        HQ896,
        Standard,
    };

    // Where the FPGAs' registers lie, and the averaging design they serve.
    uint32_t m_fpgaBase = FpgaBase;
    uint32_t m_fpgaStride = FpgaStride;
    uint32_t m_fpgaRegisters = FpgaStride / 4;
    Design m_design = Design::HQ896;

    // Per FPGA: the round robins, segments and waveforms less one, as the
    // last load wrote them.
    std::array<std::array<uint32_t, 3>, MaxFpgas> m_lastPosition{};
    // Per FPGA: the port's address and mode as last written.
    std::array<uint32_t, MaxFpgas> m_portAddress{};
    std::array<uint32_t, MaxFpgas> m_portMode{};
    // Per FPGA: the standard design's address register as last written.
    std::array<uint32_t, MaxFpgas> m_stdAddress{};
};
