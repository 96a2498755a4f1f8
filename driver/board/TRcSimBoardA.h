#pragma once

#include "DDrDeviceSim.h"
#include "TRcSimChanGen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TRcSimChanDig;

// The simulated device of a digitizer board: one simulated input per
// digitizer channel of the model's descriptor, data reads served from them,
// register batches executed against a register model its subclasses give,
// and waits for the end of an acquisition or of processing that take the
// ini file's "DDRIOSIMULATE_WAIT_FOR_END_DELAY_US=" microseconds.
//
// Requests are bounded by their lengths as the kernel module bounds them: a
// block shorter than it says answers 87, and an output block too small for
// the words keeps those that fit and answers 111.
class TRcSimBoardA : public DDrDeviceSim
{
public:
    static constexpr int32_t MaxGenChannels = 8;

    TRcSimBoardA(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                 const UTlIniFile& iniFile);
    ~TRcSimBoardA() override;

    // Channel 0 below the first, the last beyond it; null without inputs.
    TRcSimChanDig* GetInputChannel(int32_t index) const;
    // Every input; the segment count is not used.
    void SetHorizontal(int32_t nbrSamples, int32_t segments, double samplingInterval, double delay);
    // While a simulated calibration runs, repeated reads into the same array
    // (the caller's through the request protocol, the output block of a
    // direct read) are served the same wave.
    void SetRememberReads(bool remember) { m_rememberReads = remember; }
    bool GetRememberReads() const { return m_rememberReads; }
    int32_t GetNbrDigChannels() const { return m_nbrDigChannels; }
    int32_t GetNbrGenChannels() const { return m_nbrGenChannels; }
    int32_t GetWaitDelay() const { return m_waitDelay; }

    // Each word becomes the address shifted left by 16.
    static void DefaultSimulatedRead(uint32_t* out, uint32_t address, uint32_t count);

    // The first word the read address, the second the word count.
    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    // The operation count, the result-word count, then (command, value)
    // pairs: the command's top four bits its kind (0 write, 1 read
    // advancing, 2 read fixed; others are skipped), its low 28 bits the
    // address.
    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;

protected:
    virtual void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) = 0;
    virtual void WriteToControlRegister(uint32_t address, uint32_t value) = 0;
    virtual int32_t ComputeNbrSamplesPerLong() const = 0;
    // The input a data read at the address serves; out of range: none.
    virtual int32_t ComputeReadChannel(uint32_t address) const = 0;

private:
    int32_t m_nbrDigChannels = -1;
    int32_t m_waitDelay = 0;
    bool m_rememberReads = false;
    std::vector<std::unique_ptr<TRcSimChanDig>> m_digChannels;
    int32_t m_nbrGenChannels = -1;
    std::array<std::unique_ptr<TRcSimChanGen>, MaxGenChannels> m_genChannels;
};
