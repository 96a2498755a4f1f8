#pragma once

#include <cstdint>

#include "MvFPGAProg.h"
#include "MvFPGARegConf.h"
#include "MvFPGAType.h"

// The support logic of a board: register kinds, logic devices with their
// programming, control inputs and outputs, FPGA memory and links.
class TRcDescSupportA
{
public:
    using FPGAMemory = int32_t;

    virtual bool GetKobRegistersPresent() const = 0;
    virtual bool GetPxiRegisterPresent() const = 0;
    virtual bool GetHasRocketIO() const = 0;
    virtual bool GetHasTrigVeto() const = 0;
    virtual bool GetHasFrqDet() const = 0;
    virtual bool GetHasFPGA1M() const = 0;
    virtual bool GetHasVXIclk() const = 0;
    // Logic devices of block index (0 to 3).
    virtual int32_t GetNbrLogDevs(int32_t index) const = 0;
    virtual MvFPGAType GetLogDevType0() const = 0;
    virtual MvFPGARegConf GetLogDevRegs0() const = 0;
    virtual MvFPGAType GetLogDevType1() const = 0;
    virtual MvFPGARegConf GetLogDevRegs1() const = 0;
    virtual MvFPGAType GetLogDevType2() const = 0;
    virtual MvFPGARegConf GetLogDevRegs2() const = 0;
    virtual MvFPGAType GetLogDevType3() const = 0;
    virtual MvFPGARegConf GetLogDevRegs3() const = 0;
    virtual MvFPGAProg GetLogDevProg(int32_t index) const = 0;
    virtual int32_t GetControlIOs() const = 0;
    virtual FPGAMemory GetFpgaMemory() const = 0;
    virtual bool GetLinkSpeed25() const = 0;

protected:
    ~TRcDescSupportA() = default;
};
