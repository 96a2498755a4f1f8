#include <gtest/gtest.h>

#include "CpldTestRig.h"
#include "DDrLogicDevCPLDMain.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using pcimodel::JtagChain;
using pcimodel::JtagTap;

// Debian's openocd plays the same SVF files through its remote-bitbang
// adapter; this server bridges that protocol to a modelled chain on
// loopback: '0'-'7' set TCK (4), TMS (2) and TDI (1), 'R' answers TDO,
// 'Q' ends; blink and reset commands change nothing here.
class BitbangServer
{
public:
    explicit BitbangServer(JtagChain& chain) : m_chain(chain)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~BitbangServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }

private:
    // Polls so that the server ends with the test even if openocd never
    // connects.
    void Serve()
    {
        int connection = -1;
        while (!m_stop && connection < 0) {
            pollfd listening{m_listener, POLLIN, 0};
            if (poll(&listening, 1, 50) > 0) {
                connection = accept(m_listener, nullptr, nullptr);
            }
        }
        char buffer[4096];
        bool open = connection >= 0;
        // Once connected, the server reads until openocd closes its end: the
        // test stops the server only after openocd has exited, and what it
        // sent last may still wait in the socket then.
        while (open) {
            pollfd reading{connection, POLLIN, 0};
            if (poll(&reading, 1, 50) <= 0) {
                continue;
            }
            const ssize_t read = recv(connection, buffer, sizeof buffer, 0);
            open = read > 0;
            std::string reply;
            for (ssize_t i = 0; i < read && open; ++i) {
                const char c = buffer[i];
                if (c >= '0' && c <= '7') {
                    m_chain.Drive((c - '0') & 4, (c - '0') & 2, (c - '0') & 1);
                } else if (c == 'R') {
                    reply += m_chain.Tdo() ? '1' : '0';
                } else if (c == 'Q') {
                    open = false;
                }
            }
            if (!reply.empty()) {
                send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        if (connection >= 0) {
            close(connection);
        }
    }

    JtagChain& m_chain;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string FindOpenocd()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    for (size_t begin = 0; begin <= folders.size();) {
        const size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string candidate = folders.substr(begin, end - begin) + "/openocd";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return {};
}

// Runs openocd on the chain; its exit code (non-zero when a TDO check
// failed). A run that does not end within the guard is killed.
int RunOpenocd(const std::string& openocd, JtagChain& chain, const std::string& svf)
{
    BitbangServer server(chain);
    std::vector<std::string> words = {openocd,
                                      "-c",
                                      "adapter driver remote_bitbang",
                                      "-c",
                                      "remote_bitbang host 127.0.0.1",
                                      "-c",
                                      "remote_bitbang port " + std::to_string(server.Port()),
                                      "-c",
                                      "transport select jtag"};
    for (size_t i = 0; i < chain.taps.size(); ++i) {
        words.insert(words.end(), {"-c", "jtag newtap chip" + std::to_string(i) + " tap -irlen 8"});
    }
    words.insert(words.end(), {"-c", "init", "-c", "svf -quiet " + svf, "-c", "shutdown"});
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, openocd.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    // A hung openocd is ended by the test runner's time-out.
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

struct Seen
{
    bool instruction;
    std::vector<bool> in;
    std::vector<bool> out;
    bool operator==(const Seen& other) const = default;
};

// The scans that shifted bits, per device; openocd's own start-up scans
// come first, so only the last ones count.
std::vector<std::vector<Seen>> Scans(const JtagChain& chain)
{
    std::vector<std::vector<Seen>> scans;
    for (const JtagTap& tap : chain.taps) {
        scans.emplace_back();
        for (const JtagTap::Scan& scan : tap.Scans()) {
            if (!scan.in.empty()) {
                scans.back().push_back({scan.instruction, scan.in, scan.out});
            }
        }
    }
    return scans;
}

// One command per line: openocd's SVF reader takes only the first command
// of a line. Compared data-register shifts give their mask: openocd keeps
// no compare mask for a new length, where the format compares every bit.
struct OracleCase
{
    const char* name;
    size_t devices;
    const char* svf;
    bool passes;
};

const OracleCase OracleCases[] = {
    {"program", 1,
     "! erase, program and verify a row\n"
     "SIR 8 TDI(16);\n"
     "SDR 32 TDI(00000000) TDO(0CB2D043);\n"
     "SIR 8 TDI(0E);\n"
     "RUNTEST IDLE 20 TCK 1.0E-3 SEC;\n"
     "SIR 8 TDI(01);\n"
     "SDR 8 TDI(03);\n"
     "SIR 8 TDI(07);\n"
     "SDR 64 TDI(0123456789ABCDEF);\n"
     "RUNTEST 5 TCK;\n"
     "SIR 8 TDI(0A) TDO(05) MASK(07);\n"
     "SDR 64 TDI(0000000000000000) TDO(0123456789ABCDEF) MASK(FFFFFFFFFFFFFFFF);\n",
     true},
    {"masked", 1,
     "SIR 8 TDI(16);\n"
     "SDR 32 TDI(FFFFFFFF) TDO(0CB2D0FF) MASK(FFFFFF00);\n",
     true},
    {"failing", 1,
     "SIR 8 TDI(0E);\n"
     "SIR 8 TDI(01);\n"
     "SDR 8 TDI(02);\n"
     "SIR 8 TDI(07);\n"
     "SDR 64 TDI(00000000000000F0);\n"
     "SIR 8 TDI(0A);\n"
     "SDR 64 TDI(0) TDO(00000000000000F1) MASK(00000000000000FF);\n",
     false},
    {"chain", 3,
     "HIR 8 TDI(FF);\n"
     "TIR 8 TDI(FF);\n"
     "HDR 1 TDI(0);\n"
     "TDR 1 TDI(0);\n"
     "SIR 8 TDI(0E);\n"
     "SIR 8 TDI(01);\n"
     "SDR 8 TDI(05);\n"
     "SIR 8 TDI(07);\n"
     "SDR 64 TDI(8000000000000001);\n"
     "SIR 8 TDI(0A);\n"
     "SDR 64 TDI(0) TDO(8000000000000001);\n",
     true},
    {"pauses", 1,
     "ENDIR IRPAUSE;\n"
     "ENDDR DRPAUSE;\n"
     "SIR 8 TDI(16);\n"
     "SDR 32 TDI(0) TDO(0CB2D043);\n"
     "STATE IDLE;\n"
     "ENDIR IDLE;\n"
     "ENDDR IDLE;\n"
     "SIR 8 TDI(16);\n"
     "SDR 32 TDI(0) TDO(0CB2D043);\n",
     true},
};

class DDrLogicDevCPLDOpenocdTest : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(DDrLogicDevCPLDOpenocdTest, OpenocdAndTheKitShiftTheSameScansAndGiveTheSameVerdict)
{
    const std::string openocd = FindOpenocd();
    if (openocd.empty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "openocd is not installed (scripts/setup installs it)";
    }
    const OracleCase& c = GetParam();
    CpldTestRig rig;
    const std::string svf = rig.Write(std::string(c.name) + ".svf", c.svf);

    JtagChain oracle;
    oracle.taps.resize(c.devices);
    const int exitCode = RunOpenocd(openocd, oracle, svf);
    ASSERT_GE(exitCode, 0) << "openocd did not run to its end";

    rig.MainChain().taps.resize(c.devices);
    DDrLogicDevCPLDMain main(&rig.control);
    const DDrStatus status = main.Program(0, svf, 0);

    EXPECT_EQ(exitCode == 0, c.passes);
    EXPECT_EQ(status.GetCode(), c.passes ? VI_SUCCESS : MORVANE_ERROR_VM_VERIFICATION);
    const auto ours = Scans(rig.MainChain());
    const auto theirs = Scans(oracle);
    for (size_t device = 0; device < c.devices; ++device) {
        const auto& mine = ours[device];
        const auto& reference = theirs[device];
        ASSERT_FALSE(mine.empty());
        ASSERT_GE(reference.size(), mine.size()) << "device " << device;
        EXPECT_TRUE(
            std::equal(mine.begin(), mine.end(), reference.end() - static_cast<std::ptrdiff_t>(mine.size())))
            << "device " << device;
        for (uint32_t row = 0; row < oracle.taps[device].GetSetup().rows; ++row) {
            EXPECT_EQ(rig.MainChain().taps[device].Row(row), oracle.taps[device].Row(row)) << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SvfFiles, DDrLogicDevCPLDOpenocdTest, ::testing::ValuesIn(OracleCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
