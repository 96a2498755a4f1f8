#pragma once

#include "DDrDeviceSim.h"
#include "GEnSimBoard.h"
#include "TestRegisterRecorder.h"
#include "TestSimBoardRegistration.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <vector>

class DDrModel;

// A simulated third-generation generator module that records every
// register write in order and answers register reads from scripts: each
// read of a scripted address takes the next word, the last one stays. The
// scripts set the generator status words, the DAC FIFO levels and BIST
// signatures (which are register reads). A wait for the end of processing
// answers the scripted word (0 by default) and counts its time-outs; a
// request kind can be made to fail. Registration enters it for the
// generators' family code and puts back the module it replaced.
class TestG4Module : public GEnSimBoard, public TestRegisterRecorder
{
public:
    // The record of a register write (the name would else also reach the
    // device's block write).
    using Write = TestRegisterRecorder::Write;

    TestG4Module(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                 const UTlIniFile& iniFile);

    // Only the request of that kind numbered `index` from now (0 the next)
    // fails with the status.
    void FailRequestNumber(uint32_t request, uint32_t index, int32_t status);
    // Block writes (fixed-address and DMA) are taken and recorded word by
    // word at their address, as a module behind a kernel driver takes them;
    // else the driver writes blocks as register lists, as to a simulated
    // module.
    void TakeBlockWrites(bool take);
    bool ServesBlockWrites() const override;
    // A plant answering register reads before the scripts; no answer lets
    // the scripts and the module answer. Called without the module's lock.
    using ReadHook = std::function<std::optional<uint32_t>(uint32_t address)>;
    void SetReadHook(ReadHook hook);
    void ScriptProcessingWord(uint32_t word);
    // How many requests of the kind (an IOCTL request number) the module
    // served or refused since the records were cleared.
    uint32_t RequestsSeen(uint32_t request) const;
    // The time-outs the processing waits were given, in order.
    std::vector<uint32_t> ProcessingWaits() const;
    void ClearRecords();

    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    class Registration : public TestSimBoardRegistration<TestG4Module>
    {
    public:
        Registration();
    };

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override;
    void WriteToControlRegister(uint32_t address, uint32_t value) override;

private:
    mutable std::mutex m_mutex;
    std::map<uint32_t, uint32_t> m_requests;
    struct NumberedFailure
    {
        uint32_t request = 0;
        uint32_t remaining = 0;
        int32_t status = 0;
    };
    std::optional<NumberedFailure> m_numbered;
    ReadHook m_readHook;
    std::vector<uint32_t> m_processingWaits;
    uint32_t m_processingWord = 0;
    std::atomic<bool> m_takesBlockWrites{false};
};
