#pragma once

#include "TRcSimBoardA.h"

#include <cstdint>
#include <memory>

class TRcDescBrisa;

// The simulated device of a Brisa module: it answers the board capabilities
// the Brisa code reads back, remembers the registers that choose what a
// data read returns (main control register 3's bits 16-23, the TOR166's
// read-data setting at 0x1140, the quad ADC's register at 0x4204 and the
// firmware's indirect-buffer identifier at 0x8008 and start address at
// 0x8004), and tells the generic simulated board which simulated channel a
// read of the firmware's indirect data register addresses. A read of a
// buffer that holds no channel is the generic ramp counted from the word
// of the buffer's start address, so that a read from an offset (the
// descriptors of a later segment) sees what a read from the start sees
// there.
class TRcSimBoardBrisa : public TRcSimBoardA
{
public:
    static constexpr uint32_t MainControl3 = 0x308;
    static constexpr uint32_t BoardCapabilities = 0x31C;
    static constexpr uint32_t ReadDataSetting = 0x1140;
    static constexpr uint32_t QuadAdcRegister = 0x4204;
    static constexpr uint32_t IndirectData = 0x8000;
    static constexpr uint32_t IndirectAddress = 0x8004;
    static constexpr uint32_t IndirectBufferId = 0x8008;
    static constexpr uint32_t Capabilities = 0xC0030000;

    TRcSimBoardBrisa(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                     const UTlIniFile& iniFile);

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    // Null when the simulated descriptor is not a Brisa descriptor.
    const TRcDescBrisa* GetBrisaDesc() const { return m_desc; }
    uint32_t GetMainControl3Bits() const { return m_mainControl3Bits; }

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;
    int32_t ComputeNbrSamplesPerLong() const override { return 4; }
    int32_t ComputeReadChannel(uint32_t address) const override;

private:
    const TRcDescBrisa* m_desc;
    uint32_t m_mainControl3Bits = 1;
    uint32_t m_readDataSetting = 0;
    uint32_t m_quadAdcRegister = 0;
    uint32_t m_indirectBufferId = 0;
    uint32_t m_indirectAddress = 0;
};
