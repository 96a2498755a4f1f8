#pragma once

#include "TRcSimBoardKXxxx.h"
#include "TestRegisterRecorder.h"
#include "TestSimBoardRegistration.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DDrModel;

// A simulated GLT9066 module that records what the driver sends: every
// register write in order, every data read with its port and word count.
// Register reads answer scripted status words (each read takes the next; the
// last one stays), data reads the words of the memory behind the port, which
// name the port and the word's index (a port's index runs on across reads
// until rewound); the second EEPROM is the blank SPI chip of the simulated
// board. A wait for the end of an acquisition answers 1 (ended, or the
// scripted end word) once its
// wait clock has run the scripted number of waits or another thread called
// End, 0 before. Registration enters it and puts back the simulated board it
// replaced.
class TestGlt9066Module : public TRcSimBoardKXxxx, public TestRegisterRecorder
{
public:
    // The record of a register write (the name would else also reach the
    // device's block write).
    using Write = TestRegisterRecorder::Write;
    struct Read
    {
        uint32_t port;
        uint32_t words;
        bool operator==(const Read&) const = default;
    };

    TestGlt9066Module(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                      const UTlIniFile& iniFile);

    static uint32_t MemoryWord(uint32_t port, uint32_t index)
    {
        return ((index & 0xFFFFu) << 16) | (port & 0xFFFFu);
    }

    // How many waits report no end before one reports it.
    void ScriptWaits(uint32_t waitsBeforeEnd);
    // The word a wait that reports the end answers (1 by default): an
    // interrupt failure (0xFFFFFFFF) or a time-out bit (0x8000) instead.
    void ScriptEndWord(uint32_t word);
    // Ends the waits, from any thread.
    void End();
    void RewindPorts();
    std::vector<Read> Reads() const;
    uint32_t WaitsSeen() const;
    void ClearRecords();
    // The register lists (read-write requests) served or failed so far.
    uint32_t ListsSeen() const;
    // ListsSeen at the first data read since the records were cleared.
    uint32_t ListsBeforeFirstRead() const;
    // The register list of that number (as ListsSeen counts them) fails with
    // MORVANE_ERROR_IO_WRITE; none serves every list.
    void FailList(std::optional<uint32_t> number);

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    // Makes the device layer create this module for simulated modules of
    // the families without a simulated board of their own while it lives.
    class Registration : public TestSimBoardRegistration<TestGlt9066Module>
    {
    public:
        Registration();
    };

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;

private:
    mutable std::mutex m_mutex;
    std::vector<Read> m_reads;
    std::map<uint32_t, uint32_t> m_portIndex;
    uint32_t m_waitsBeforeEnd = 0;
    uint32_t m_waitsSeen = 0;
    bool m_ended = false;
    uint32_t m_endWord = 1;
    uint32_t m_lists = 0;
    uint32_t m_listsBeforeRead = 0;
    std::optional<uint32_t> m_failingList;
};
