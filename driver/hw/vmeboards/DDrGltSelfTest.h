#pragma once

#include "DDrGltWindow.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <thread>

// The built-in self-test of a GLT9066 carrier: its internal links (HSDL,
// BDL, ODL), the DDR2 banks, VME interrupts, VME block transfers into the
// PROC FIFO and the DDR2 memory, and the VME configuration ROM. Each check
// writes one report line on the standard output ("PASS: " or "FAIL: " and
// its text), each test a "TEST: " line with the number of checks that
// follow; most tests return their number of failed checks.
//
// Burst modes: bit 1 writes with single accesses (else a block transfer),
// bit 0 reads with single accesses, bit 2 (PROC FIFO only) swaps the 16-bit
// halves of every word in the FIFO.
class DDrGltSelfTest
{
public:
    explicit DDrGltSelfTest(const DDrGltWindow& window) : m_window(window) {}

    static int32_t ReportTest(int32_t count, const char* format, va_list arguments);
    // "PASS: " or "FAIL: " (as given by `ok`), the text and a new line; 0 or 1.
    static int32_t ReportLine(const char* prefix, int32_t failed, const char* format, va_list arguments);

    int32_t Bist(uint32_t vmeAddress) const;
    int32_t Hsdl() const;
    int32_t Bdl(int32_t frameMs, int32_t frames) const;
    int32_t Odl(int32_t frameMs, int32_t frames) const;
    int32_t Ddr2() const;
    int32_t VmeInterrupts(int32_t fpga) const;
    static int32_t VmeInterruptTimeout();
    int32_t BurstFifo(uint32_t vmeAddress, int32_t iterations, int32_t mode) const;
    int32_t BurstDdr2(uint32_t vmeAddress, int32_t iterations, int32_t mode) const;
    int32_t VmeRom() const;

    static const char* ModeName(int32_t mode);

    // Starts the thread that raises the control FPGA's interrupts. A test
    // seam: tests install one that fails as a machine out of threads does;
    // null puts the plain thread start back.
    using ThreadStart = std::thread (*)(std::function<void()> body);
    static void SetThreadStart(ThreadStart start);

private:
    static int32_t Test(int32_t count, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static int32_t Check(bool ok, const char* format, ...);
    bool BitfileValid(uint32_t statusRegister, uint32_t expected) const;
    // The COMM clock managers relocked around the links' controls; the
    // check's result.
    int32_t LockLinkDcms(uint32_t keep, uint32_t controlA, uint32_t controlB) const;
    // Polls links' statuses until bit 31 shows in both, within
    // frameMs x frames / 100 + 20 waits of 100 ms.
    void WaitSelfTests(uint32_t statusA, uint32_t statusB, int32_t frameMs, int32_t frames) const;
    int32_t LinkResults(const char* link, uint32_t status, uint32_t errorCount, uint32_t statusMask,
                        uint32_t statusValue, int32_t frames) const;
    void WriteWords(uint32_t port, uint32_t vmeAddress, const uint32_t* words, int32_t count,
                    int32_t mode) const;
    void ReadWords(uint32_t port, uint32_t vmeAddress, uint32_t* words, int32_t count, int32_t mode) const;

    DDrGltWindow m_window;
};
