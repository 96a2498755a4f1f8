#include "DDrGltSelfTest.h"

#include "DDrGltBringUp.h"
#include "DDrGltDdr2.h"
#include "DDrIOCtl.h"
#include "MvStatusCodes.h"
#include "MvVmeBridge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t DdrStatusA = DDrGltDdr2::BankA + DDrGltDdr2::Status;
constexpr uint32_t DdrStatusB = DDrGltDdr2::BankB + DDrGltDdr2::Status;
constexpr uint32_t FifoPort = 0x2200;
constexpr uint32_t FifoCounter = 0x2204;
constexpr uint32_t FifoControl = 0x2208;
constexpr uint32_t FifoReset = 0x2324;
constexpr uint32_t ProcStatus = 0x2318;
constexpr uint32_t CommStatus = 0x2708;
constexpr uint32_t BitfileMask = 0x8004C0F0;
constexpr uint32_t InterruptIdentity = 0x80C8;
constexpr uint32_t InterruptControl = 0x8068;
constexpr uint32_t InterruptBlock = 0x304;
constexpr int64_t RandomRange = 0x7FFFFFFF;

struct HsdlLink
{
    const char* name;
    uint32_t receiverControl;
    uint32_t receiverStatus;
    uint32_t errorCount;
    uint32_t transmitterControl;
};
constexpr std::array<HsdlLink, 4> HsdlLinks{{{"HSDL A COMM to PROC", 0x22A0, 0x22A4, 0x22A8, 0x2684},
                                             {"HSDL B COMM to PROC", 0x22C8, 0x22CC, 0x22D0, 0x26AC},
                                             {"HSDL A PROC to COMM", 0x26A0, 0x26A4, 0x26A8, 0x2284},
                                             {"HSDL B PROC to COMM", 0x26C8, 0x26CC, 0x26D0, 0x22AC}}};

std::atomic<DDrGltSelfTest::ThreadStart> g_threadStart{nullptr};

std::thread StartThread(std::function<void()> body)
{
    const DDrGltSelfTest::ThreadStart start = g_threadStart.load();
    return start != nullptr ? start(std::move(body)) : std::thread(std::move(body));
}

uint32_t InterruptTrigger(int32_t fpga)
{
    return 0x2350 + 0x400 * static_cast<uint32_t>(fpga - 1);
}

uint32_t SwapHalves(uint32_t word)
{
    return (word << 16) | (word >> 16);
}

uint32_t RandomWord()
{
    return static_cast<uint32_t>(std::rand());
}

// The products of rand() run in 64 bits.
int64_t Scaled(int64_t factor, int64_t divisor)
{
    return static_cast<int64_t>(std::rand()) * factor / divisor;
}

// Gives the DDR2 banks' access lock back when it leaves its scope.
class Ddr2LockRelease
{
public:
    explicit Ddr2LockRelease(const DDrGltDdr2& ddr2) : m_ddr2(ddr2) {}
    Ddr2LockRelease(const Ddr2LockRelease&) = delete;
    Ddr2LockRelease& operator=(const Ddr2LockRelease&) = delete;
    ~Ddr2LockRelease() { m_ddr2.ReleaseLock(); }

private:
    const DDrGltDdr2& m_ddr2;
};

// Prints the first `shown` mismatches; the number of mismatches.
int32_t Compare(const uint32_t* expected, const uint32_t* read, int32_t count, int32_t shown, bool swapped)
{
    int32_t errors = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t want = swapped ? SwapHalves(expected[i]) : expected[i];
        if (read[i] == want) {
            continue;
        }
        if (errors < shown) {
            std::fprintf(stderr, "0x%08x: W:%08x / R:%08x\n", 4 * static_cast<uint32_t>(i), expected[i],
                         read[i]);
        }
        ++errors;
    }
    return errors;
}

} // namespace

int32_t DDrGltSelfTest::ReportTest(int32_t count, const char* format, va_list arguments)
{
    std::fputs("TEST: ", stdout);
    std::vprintf(format, arguments);
    std::printf(" [%d]\n", count);
    std::fflush(stdout);
    return 0;
}

int32_t DDrGltSelfTest::ReportLine(const char* prefix, int32_t failed, const char* format, va_list arguments)
{
    std::fputs(prefix, stdout);
    std::vprintf(format, arguments);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return failed;
}

int32_t DDrGltSelfTest::Test(int32_t count, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ReportTest(count, format, arguments);
    va_end(arguments);
    return 0;
}

int32_t DDrGltSelfTest::Check(bool ok, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int32_t failed = ReportLine(ok ? "PASS: " : "FAIL: ", ok ? 0 : 1, format, arguments);
    va_end(arguments);
    return failed;
}

const char* DDrGltSelfTest::ModeName(int32_t mode)
{
    if ((mode & 2) != 0) {
        return "Read";
    }
    return (mode & 1) != 0 ? "Write" : "Write And Read";
}

bool DDrGltSelfTest::BitfileValid(uint32_t statusRegister, uint32_t expected) const
{
    const uint32_t status = m_window.Read(statusRegister);
    if ((status & BitfileMask) == expected) {
        return true;
    }
    std::fprintf(stderr, "ERROR: The bitfile does not seem to be valid (%08x)\n", status);
    return false;
}

// The links run frameMs x frames; the product is taken in 64 bits, as the
// frames of a long test outnumber what 32 bits hold.
void DDrGltSelfTest::WaitSelfTests(uint32_t statusA, uint32_t statusB, int32_t frameMs, int32_t frames) const
{
    int64_t limit = int64_t{frameMs} * frames / 100 + 20;
    uint32_t a = m_window.Read(statusA);
    uint32_t b = m_window.Read(statusB);
    while ((a & b & 0x80000000) == 0 && limit > 0) {
        --limit;
        DDrGltWindow::Delay(100000);
        a = m_window.Read(statusA);
        b = m_window.Read(statusB);
    }
}

int32_t DDrGltSelfTest::LinkResults(const char* link, uint32_t status, uint32_t errorCount,
                                    uint32_t statusMask, uint32_t statusValue, int32_t frames) const
{
    const uint32_t value = m_window.Read(status);
    const uint32_t errors = m_window.Read(errorCount);
    const std::string name(link);
    int32_t failed =
        Check((value & statusMask) == statusValue, (name + " SelfTest status (%08x).").c_str(), value);
    failed +=
        Check(static_cast<int32_t>(value & 0xFFFF) == frames,
              (name + " SelfTest number of frames (%d).").c_str(), static_cast<int32_t>(value & 0xFFFF));
    failed += Check((errors & 0xFFFF) == 0, (name + " SelfTest error count (%d).").c_str(),
                    static_cast<int32_t>(errors & 0xFFFF));
    return failed;
}

int32_t DDrGltSelfTest::LockLinkDcms(uint32_t keep, uint32_t controlA, uint32_t controlB) const
{
    const uint32_t dcm = m_window.Read(DDrGltBringUp::CommDcm);
    m_window.Write(DDrGltBringUp::CommDcm, dcm & keep);
    m_window.Write(controlA, 0x30000);
    m_window.Write(controlB, 0x30000);
    m_window.Write(DDrGltBringUp::CommDcm, dcm | 0x1FF0000, 300000);
    const uint32_t locked = m_window.Read(DDrGltBringUp::CommDcm);
    return Check((locked & 0x1FF000F) == 0x1FF000F, "DCMs are locked (%08x)", locked);
}

int32_t DDrGltSelfTest::Hsdl() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Test(12, "Test the HSDL");
    int32_t budget = 100;
    int32_t failed = 0;
    for (const HsdlLink& link : HsdlLinks) {
        const std::string name(link.name);
        m_window.Write(link.receiverControl, 0x9800C350, 1000);
        uint32_t status = m_window.Read(link.receiverStatus);
        failed += Check((status & 1) != 0, (name + " receiving OK (%08x)").c_str(), status);
        m_window.Write(link.transmitterControl, 0x9000C350);
        status = m_window.Read(link.receiverStatus);
        while ((status & 1) != 0 && budget > 0) {
            --budget;
            DDrGltWindow::Delay(100000);
            status = m_window.Read(link.receiverStatus);
        }
        failed += Check((status & 3) == 2, (name + " status OK (%08x)").c_str(), status);
        const uint32_t errors = m_window.Read(link.errorCount);
        failed += Check((errors & 0xFFFFFF) == 0, (name + " error count (%d)").c_str(),
                        static_cast<int32_t>(errors));
    }
    return failed;
}

int32_t DDrGltSelfTest::Odl(int32_t frameMs, int32_t frames) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Test(9, "Test the ODL loopback (%d frames of %d ms)", frames, frameMs);
    int32_t failed = LockLinkDcms(0xBF0000, 0x2730, 0x2740);
    m_window.Write(0x2730, 0x130000);
    m_window.Write(0x2740, 0x130000, 300000);
    m_window.Write(0x2734, 0xE00000);
    m_window.Write(0x2744, 0xE00000);
    const uint32_t a = m_window.Read(0x2734);
    const uint32_t b = m_window.Read(0x2744);
    failed += Check((a & 0x190000) == 0x190000, "ODL A lanes are up (%08x).", a);
    failed += Check((b & 0x190000) == 0x190000, "ODL B lanes are up (%08x).", b);
    m_window.Write(0x273C, static_cast<uint32_t>(frameMs) * 125000);
    m_window.Write(0x274C, static_cast<uint32_t>(frameMs) * 125000);
    m_window.Write(0x2730, 0x99130000 + (static_cast<uint32_t>(frames) & 0xFFFF));
    m_window.Write(0x2740, 0x99130000 + (static_cast<uint32_t>(frames) & 0xFFFF));
    WaitSelfTests(0x2734, 0x2744, frameMs, frames);
    failed += LinkResults("ODL A", 0x2734, 0x2738, 0xC0190000, 0x80190000, frames);
    failed += LinkResults("ODL B", 0x2744, 0x2748, 0xC0190000, 0x80190000, frames);
    return failed;
}

int32_t DDrGltSelfTest::Bdl(int32_t frameMs, int32_t frames) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Test(9, "Test the BDL (%d frames of %d ms)", frames, frameMs);
    int32_t failed = LockLinkDcms(0x15F0000, 0x2710, 0x2720);
    m_window.Write(0x2714, 0x3E00000);
    m_window.Write(0x2724, 0x3E00000);
    const uint32_t a = m_window.Read(0x2714);
    const uint32_t b = m_window.Read(0x2724);
    failed += Check((a & 0x1F0000) == 0x1F0000, "BDL A lanes are up (%08x).", a);
    failed += Check((b & 0x1F0000) == 0x1F0000, "BDL B lanes are up (%08x).", b);
    m_window.Write(0x2710, 0x40030000);
    m_window.Write(0x2720, 0x40030000);
    m_window.Write(0x271C, static_cast<uint32_t>(frameMs) * 78125);
    m_window.Write(0x272C, static_cast<uint32_t>(frameMs) * 78125);
    m_window.Write(0x2710, (static_cast<uint32_t>(frames) + 0x80000000) | 0x30000);
    m_window.Write(0x2720, (static_cast<uint32_t>(frames) + 0x80000000) | 0x30000);
    WaitSelfTests(0x2714, 0x2724, frameMs, frames);
    failed += LinkResults("BDL A", 0x2714, 0x2718, 0xC0000000, 0x80000000, frames);
    failed += LinkResults("BDL B", 0x2724, 0x2728, 0xC0000000, 0x80000000, frames);
    return failed;
}

int32_t DDrGltSelfTest::Ddr2() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    const auto both = [this](uint32_t command) {
        m_window.Write(DDrGltDdr2::BankA, command);
        m_window.Write(DDrGltDdr2::BankB, command);
    };
    const auto pollBoth = [this](uint32_t mask) {
        for (int32_t i = 0; i < 100; ++i) {
            if ((m_window.Read(DdrStatusA) & m_window.Read(DdrStatusB) & mask) == mask) {
                return;
            }
            DDrGltWindow::Delay(1000);
        }
    };
    const auto answers = [this](uint32_t bank) {
        m_window.Write(bank + DDrGltDdr2::Identification, 0x1406);
        return (m_window.Read(bank + DDrGltDdr2::Identification) & 0xFF) == 0x56;
    };
    Test(4, "Test DDR2 memory banks");
    m_window.Write(DDrGltDdr2::HostAccess, 1);
    if (answers(DDrGltDdr2::BankA) && answers(DDrGltDdr2::BankB)) {
        both(1);
        pollBoth(1);
        m_window.Write(DDrGltDdr2::HostAccess, 0);
    }
    m_window.Write(DDrGltDdr2::HostAccess, 1);
    both(0x400);
    pollBoth(0x1001);
    m_window.Write(DDrGltDdr2::HostAccess, 0);
    m_window.Write(DDrGltDdr2::HostAccess, 1);
    int32_t budget = 100;
    // Whether a pattern still ran once the budget's last wait had passed, in
    // whichever pattern that wait was taken.
    bool outlasted = false;
    for (uint32_t pattern = 0; pattern < 4; ++pattern) {
        both(0x20 + 8 * pattern);
        DDrGltWindow::Delay(120000);
        uint32_t a = m_window.Read(DdrStatusA);
        uint32_t b = m_window.Read(DdrStatusB);
        while ((a & b & 0x100) != 0 && budget > 0) {
            --budget;
            DDrGltWindow::Delay(10000);
            a = m_window.Read(DdrStatusA);
            b = m_window.Read(DdrStatusB);
            if (budget == 0) {
                outlasted = (a & b & 0x100) != 0;
            }
        }
        Check((a & 0x200) != 0, "DDR2 memory bank A self test pattern %d (%02x)", pattern, (a >> 16) & 0xFF);
        Check((b & 0x200) != 0, "DDR2 memory bank B self test pattern %d (%02x)", pattern, (b >> 16) & 0xFF);
    }
    m_window.Write(DDrGltDdr2::HostAccess, 0);
    m_window.Write(DDrGltDdr2::HostAccess, 1);
    m_window.Write(DDrGltDdr2::BankA, 0x800, 1000);
    m_window.Write(DDrGltDdr2::BankB, 0x800, 1000);
    m_window.Write(DDrGltDdr2::HostAccess, 0);
    return outlasted ? -1 : 0;
}

int32_t DDrGltSelfTest::VmeInterruptTimeout()
{
    Test(1, "Test the VME interrupt timeout");
    const int32_t enabled = io_alma_intr_enable(0xFE);
    if (enabled != 0) {
        return enabled;
    }
    const int32_t waited = io_alma_intr_wait(16, 50);
    io_alma_intr_disable(0xFE);
    Check(waited == UD_ERROR_VME_INTERRUPT_TIMEOUT, "Interrupt not received (%08x)",
          static_cast<uint32_t>(waited));
    return waited;
}

void DDrGltSelfTest::SetThreadStart(ThreadStart start)
{
    g_threadStart.store(start);
}

int32_t DDrGltSelfTest::VmeInterrupts(int32_t fpga) const
{
    if (m_window.IsNull() || fpga < 0 || fpga > 3) {
        return -1;
    }
    if (fpga == 0) {
        return VmeInterruptTimeout();
    }
    const char* const name = DDrGltBringUp::FpgaName(fpga);
    Test(32, "Test the VME interrupts with FPGA %s", name);
    const int32_t enabled = io_alma_intr_enable(2);
    if (enabled != 0) {
        return enabled;
    }
    int32_t waited = 0;
    for (uint32_t vector = 0; vector < 256; vector += 8) {
        m_window.Read(InterruptIdentity);
        m_window.Write(InterruptIdentity, vector + 0x100);
        m_window.Write(InterruptControl, 0x900);
        m_window.Write(InterruptBlock, 0x4000000);
        std::thread delayed;
        if (fpga == 3) {
            try {
                delayed = StartThread([this] {
                    DDrGltWindow::Delay(1000000);
                    m_window.Write(InterruptControl, 0x80000900);
                });
            } catch (const std::exception&) {
                // Out of threads or memory: no interrupt would come, and a C
                // caller cannot catch; the level goes off as at the end.
                io_alma_intr_disable(2);
                return UD_ERROR_VME_INTERRUPT_FAILURE;
            }
        } else {
            m_window.Write(InterruptTrigger(fpga), 0x20000B0);
        }
        waited = io_alma_intr_wait(static_cast<ViInt32>(vector), 200);
        if (delayed.joinable()) {
            delayed.join();
        }
        m_window.Read(InterruptControl);
        m_window.Read(InterruptBlock);
        m_window.Write(InterruptBlock, 0x84000000);
        Check(waited == 0, "Interrupt received from FPGA %s, vector %02x", name, vector);
        m_window.Write(InterruptTrigger(fpga), 0x40);
    }
    io_alma_intr_disable(2);
    return waited;
}

void DDrGltSelfTest::WriteWords(uint32_t port, uint32_t vmeAddress, const uint32_t* words, int32_t count,
                                int32_t mode) const
{
    if ((mode & 2) != 0) {
        for (int32_t i = 0; i < count; ++i) {
            m_window.Write(port, words[i]);
        }
    } else {
        m_window.BurstWrite(port, vmeAddress, words, count);
    }
}

void DDrGltSelfTest::ReadWords(uint32_t port, uint32_t vmeAddress, uint32_t* words, int32_t count,
                               int32_t mode) const
{
    if ((mode & 1) != 0) {
        for (int32_t i = 0; i < count; ++i) {
            words[i] = m_window.Read(port);
        }
    } else {
        m_window.BurstRead(port, vmeAddress, words, count);
    }
}

int32_t DDrGltSelfTest::BurstFifo(uint32_t vmeAddress, int32_t iterations, int32_t mode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (!BitfileValid(ProcStatus, 0)) {
        return 1;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const char* const name = ModeName(mode);
    const bool swapped = (mode & 4) != 0;
    Test(iterations, "Test VME bursts for %s in FPGA PROC FIFO", name);
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        const auto count = static_cast<int32_t>(4 * Scaled(129, RandomRange));
        std::vector<uint32_t> written(static_cast<size_t>(count));
        std::vector<uint32_t> read(static_cast<size_t>(count), 0);
        std::generate(written.begin(), written.end(), RandomWord);
        m_window.Write(FifoReset, 0x80000000);
        m_window.Write(FifoReset, 0);
        m_window.Write(FifoControl, 0x82);
        m_window.Write(FifoCounter, 0);
        WriteWords(FifoPort, vmeAddress, written.data(), count, mode);
        m_window.Write(FifoControl, swapped ? 0x80000082 : 0x82);
        m_window.Write(FifoCounter, 0);
        ReadWords(FifoPort, vmeAddress, read.data(), count, mode);
        const int32_t errors = Compare(written.data(), read.data(), count, 8, swapped);
        Check(errors == 0, "Burst %s with PROC FIFO %d bytes %s(%d errors)", name, 4 * count,
              swapped ? "swapped " : "", errors);
    }
    return 0;
}

int32_t DDrGltSelfTest::BurstDdr2(uint32_t vmeAddress, int32_t iterations, int32_t mode) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    if (!BitfileValid(CommStatus, 0x80000000)) {
        return 1;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const char* const name = ModeName(mode);
    Test(2 * iterations, "Test VME bursts for %s in FPGA COMM DDR2 memory", name);
    const DDrGltDdr2 ddr2(m_window);
    ddr2.Init();
    ddr2.GetLock();
    // While held, the lock hands the banks' memory to the host in place of
    // the COMM FPGA: a pattern that finds no memory ends the test early, and
    // the lock is given back on that way out as at the end.
    const Ddr2LockRelease release(ddr2);
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        const auto address = static_cast<uint32_t>(32 * Scaled(int64_t{1} << 23, RandomRange));
        const auto count = static_cast<int32_t>(8 * Scaled(int64_t{1} << 23, 64 * RandomRange));
        std::vector<uint32_t> pattern(static_cast<size_t>(count) + 32);
        std::vector<uint32_t> read(static_cast<size_t>(count) + 32, 0xFFFFFFFF);
        std::generate(pattern.begin(), pattern.end(), RandomWord);
        m_window.Write(DDrGltDdr2::HostAccess, 1);
        for (uint32_t bank = 0; bank < 2; ++bank) {
            m_window.Write(DDrGltDdr2::PortBank, bank);
            m_window.Write(DDrGltDdr2::PortAddress, address);
            WriteWords(DDrGltDdr2::PortData, vmeAddress, pattern.data() + 32 * bank, count, mode);
        }
        for (uint32_t bank = 0; bank < 2; ++bank) {
            m_window.Write(DDrGltDdr2::PortBank, bank);
            m_window.Write(DDrGltDdr2::PortAddress, address);
            ReadWords(DDrGltDdr2::PortData, vmeAddress, read.data(), count, mode);
            const int32_t errors =
                Compare(pattern.data() + 32 * bank, read.data(), count, bank == 0 ? 20 : 8, false);
            Check(errors == 0,
                  bank == 0 ? "Burst %s with DDR2 Bank A %dKB at 0x%08x (%d errors)"
                            : "Burst %s with DDR2 Bank B %dKB at 0x%08x (%d errors)",
                  name, count / 256, address, errors);
        }
        m_window.Write(DDrGltDdr2::HostAccess, 0);
    }
    return 0;
}

int32_t DDrGltSelfTest::VmeRom() const
{
    if (m_window.IsNull()) {
        return -1;
    }
    std::array<uint8_t, DDrGltBringUp::RomBytes> rom{};
    const int32_t result = DDrGltBringUp(m_window).GetConfig(rom.data());
    uint32_t first = 0;
    std::copy_n(rom.data(), sizeof first, reinterpret_cast<uint8_t*>(&first));
    Test(7, "Test the VME ROM content (%08x) (%02x %02x %02x %02x)", first, rom[0], rom[1], rom[2], rom[3]);
    const uint32_t length = rom[7] * 65536u + rom[11] * 256u + rom[15];
    Check(length >= 31 && length <= 0x7FFF0, "Length within authorised range, length = %x", length);
    uint32_t sum = 0;
    for (uint32_t k = 1; k < 64; ++k) {
        sum += rom[4 * k + 3];
    }
    const uint32_t calculated = (256 - sum % 256) % 256;
    Check(rom[3] == calculated, "Checksum (read %02x, calc %02x)", rom[3], calculated);
    Check(rom[19] == 0x84, "Configuration ROM access width (%02x)", rom[19]);
    Check(rom[23] == 0x84, "CSR data access width (%02x)", rom[23]);
    Check(rom[27] == 1, "CR/CSR space specification ID (%02x)", rom[27]);
    Check(rom[31] == 'C' && rom[35] == 'R', "CR Identifier (%c%c)", rom[31], rom[35]);
    const uint32_t maker = rom[39] * 65536u + rom[43] * 256u + rom[47];
    Check(maker == DDrIOCtl::IeeeManufacturerId, "Manufacturer ID (%06x)", maker);
    return result;
}

int32_t DDrGltSelfTest::Bist(uint32_t vmeAddress) const
{
    if (m_window.IsNull()) {
        return -1;
    }
    Hsdl();
    Bdl(50, 10);
    Odl(50, 10);
    Ddr2();
    VmeInterrupts(1);
    VmeInterrupts(2);
    BurstFifo(vmeAddress, 100, 0);
    BurstFifo(vmeAddress, 10, 4);
    BurstDdr2(vmeAddress, 10, 0);
    VmeRom();
    return 0;
}
