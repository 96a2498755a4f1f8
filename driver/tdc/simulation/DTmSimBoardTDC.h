#pragma once

#include "DTmSimChannelTDC.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The simulated board of a time-to-digital module: a register map that
// reacts to the writes that start and stop an acquisition, enable channels
// and set the ramp converters; an acquisition ends 1000 microseconds after
// its start (on the device layer's wait clock), and its end makes the
// model's records in the data buffer.
//
// One mutex guards the board: the device holds it for each request, and the
// end-of-acquisition wait holds it only before and after it sleeps, so a
// stop or a status query from another thread comes through while it waits.
class DTmSimBoardTDC
{
public:
    static constexpr int32_t NbrChannels = 13;
    static constexpr uint32_t RegTdcControl = 0x2110;
    static constexpr uint32_t RegTdcAcquire = 0x2114;
    static constexpr uint32_t RegTdcStatus = 0x2118;
    static constexpr uint32_t RegChannelCommon = 0x2120;
    static constexpr uint32_t RegChannels0102 = 0x2124;
    static constexpr uint32_t RegChannels1112 = 0x2138;
    static constexpr uint32_t RegCalibration = 0x2150;
    static constexpr uint32_t RegAcqLock = 0x2170;
    // The status bit of a single-shot acquisition's lock.
    static constexpr uint32_t StatusLocked = 0x40;
    static constexpr uint32_t RegSizeData = 0x2164;
    static constexpr uint32_t WaitTimedOut = 0x8000;
    static constexpr int64_t AcquisitionMicroseconds = 1000;

    DTmSimBoardTDC();
    virtual ~DTmSimBoardTDC();
    DTmSimBoardTDC(const DTmSimBoardTDC&) = delete;
    DTmSimBoardTDC& operator=(const DTmSimBoardTDC&) = delete;

    // The caller holds Mutex() for these three.
    virtual void ReadReg(uint32_t address, uint32_t* value);
    virtual void WriteReg(uint32_t address, uint32_t value);
    // Copies at most `count` words from the buffer's start; `count` becomes
    // the number copied.
    virtual void ReadData(uint32_t* destination, uint32_t& count);

    // Takes Mutex() itself; answers 0 or WaitTimedOut.
    virtual uint32_t WaitForAcqEnd(uint32_t timeoutMs);

    std::mutex& Mutex() { return m_mutex; }
    const DTmSimChannelTDC& Channel(int32_t channel) const
    {
        return *m_channels[static_cast<size_t>(channel)];
    }
    const std::vector<uint32_t>& Buffer() const { return m_buffer; }
    // Microseconds on the device layer's wait clock.
    static int64_t NowMicroseconds();

protected:
    virtual void PreReadReg(uint32_t address);
    virtual void PostReadReg(uint32_t address);
    virtual void PreWriteReg(uint32_t address, uint32_t value);
    virtual void PostWriteReg(uint32_t address);
    virtual void CreateData() = 0;

    // An acquisition starts now and ends after AcquisitionMicroseconds; the
    // status word shows it armed.
    void StartAcquisition();
    uint32_t Register(uint32_t address) const;
    void SetRegister(uint32_t address, uint32_t value) { m_registers[address] = value; }
    DTmSimChannelTDC& ChannelAt(int32_t channel) { return *m_channels[static_cast<size_t>(channel)]; }
    // The buffer of at least `words` words for a new data set: kept when it
    // is large enough, so a smaller set leaves older words behind it.
    uint32_t* PrepareBuffer(size_t words);
    // Groups of 13 records, channel 0 first; `Make` writes one record.
    template <typename Make> void CreateGroups(uint32_t groups, uint32_t wordsPerRecord, Make make);

private:
    void EndAcquisition();
    static int32_t RampChannel(uint32_t address);

    std::array<std::unique_ptr<DTmSimChannelTDC>, NbrChannels> m_channels;
    std::vector<uint32_t> m_buffer;
    std::map<uint32_t, uint32_t> m_registers;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    std::mutex m_mutex;
};

template <typename Make>
void DTmSimBoardTDC::CreateGroups(uint32_t groups, uint32_t wordsPerRecord, Make make)
{
    uint32_t* words = PrepareBuffer(static_cast<size_t>(groups) * NbrChannels * wordsPerRecord);
    for (uint32_t group = 0; group < groups; ++group) {
        for (int32_t channel = 0; channel < NbrChannels; ++channel) {
            make(ChannelAt(channel), words);
            words += wordsPerRecord;
        }
    }
    SetRegister(RegSizeData, groups);
}
