#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>

class UTlMutex;

// The tools of the library's self-tests: the report stream that hands its
// lines to a log callback, the status checks with their report lines, and
// the exercise of one instrument, of one simulated model and of every
// option of a model. Every check takes the running result (true until a
// counted check fails) and returns it.
class LWwMorvnTestTools
{
public:
    using LogCallback = int (*)(const char*);
    // Ordered by the code as a signed number: errors, success, warnings.
    using Expected = std::set<int32_t>;

    static constexpr int32_t NoMode = -1;

    // Hands every flushed piece of text to the log callback: at most 255
    // characters a piece, zero-terminated. A callback answering non-zero or
    // throwing fails the stream, which then writes nothing more, and is not
    // called again, not even with what is left when the report ends.
    class CallbackBuf : public std::streambuf
    {
    public:
        explicit CallbackBuf(LogCallback callback);
        ~CallbackBuf() override;
        CallbackBuf(const CallbackBuf&) = delete;
        CallbackBuf& operator=(const CallbackBuf&) = delete;

        void set_cb(LogCallback callback) { m_callback = callback; }

    protected:
        int sync() override;
        int_type overflow(int_type character) override;

    private:
        static constexpr int32_t Size = 256;
        static constexpr int32_t PutArea = Size - 2;

        int call_back(char* end);

        char m_buffer[Size] = {};
        LogCallback m_callback;
        bool m_refused = false;
    };

    // The report of one test: the standard output, or a callback.
    class Report
    {
    public:
        explicit Report(LogCallback callback);
        ~Report() noexcept(false);
        Report(const Report&) = delete;
        Report& operator=(const Report&) = delete;

        std::ostream& Stream() { return m_stream; }

    private:
        std::unique_ptr<CallbackBuf> m_buffer;
        std::ostream m_stream;
    };

    // Reported both ways: a PASS line when the status is the one expected.
    static bool Check(bool& result, int32_t status, int32_t expected, const char* operation,
                      std::ostream& out);
    // Failures only, naming the description.
    static bool Check(bool& result, int32_t status, int32_t expected, const char* operation,
                      const std::string& description, std::ostream& out);
    static bool Check(bool& result, int32_t status, const Expected& expected, const char* operation,
                      const std::string& description, std::ostream& out);
    static bool CheckForMode(bool& result, int32_t status, const Expected& expected, const char* operation,
                             const std::string& description, int32_t mode, std::ostream& out);
    static bool CheckForReadData(bool& result, int32_t status, const Expected& expected,
                                 const char* operation, const std::string& description, int32_t acqMode,
                                 int32_t readMode, int32_t dataType, std::ostream& out);

    static std::list<std::string> GetList(const std::string& text);
    static bool SkipOption(const std::string& option);
    static bool SkipModel(const std::string& model, uint32_t modelIndex);

    static bool TestInstrument(bool& result, uint32_t instrId, const std::string& description, bool verbose,
                               std::ostream& out);
    static bool TestModel(bool& result, const std::string& options, const std::string& model, bool verbose,
                          std::ostream& out);
    static bool TestModelAndOneOption(bool& result, const std::string& model, bool verbose,
                                      const std::string& option, std::ostream& out);
    static bool TestModelAndAllOptions(bool& result, const std::string& model, bool verbose,
                                       std::ostream& out);

    // Taken around the simulation options with the open, and around the
    // close, so that tests in several threads do not interleave them.
    static UTlMutex& InitMutex();

    // A test's result code from its running result.
    static int32_t Result(bool result);

private:
    static bool Fail(bool& result, int32_t status, const Expected& expected, const std::string& description,
                     const std::string& modes, std::ostream& out);
    static bool TestMode(bool& result, uint32_t instrId, const std::string& description,
                         const std::string& model, int32_t mode, bool& calibrated, std::ostream& out);
    static void TestReads(bool& result, uint32_t instrId, const std::string& description, int32_t mode,
                          std::ostream& out);
};
