#pragma once

#include <iosfwd>
#include <memory>
#include <string>

class Z_Property;

// Reads the bracket form from a stream, one character at a time, and leaves
// the stream after what it read. Syntax errors give the line and column of
// the offending character, counted from where reading began.
class Z_PropertyStreamReader
{
public:
    static std::unique_ptr<Z_Property> Read(std::istream& in);

private:
    static constexpr unsigned RecentSize = 11;

    explicit Z_PropertyStreamReader(std::streambuf* buffer) : m_buffer(buffer) {}

    int Take();
    std::unique_ptr<Z_Property> ReadChain(int depth, bool openTaken);
    void ReadValue(Z_Property& node, int depth);
    void ReadScalar(Z_Property& node, int first);
    [[noreturn]] void Fail(const char* message) const;
    [[noreturn]] static void FailAtEnd();

    std::streambuf* m_buffer;
    long long m_line = 1;
    long long m_column = 0;
    bool m_atLineStart = false;
    bool m_ended = false;
    char m_recent[RecentSize] = {};
    unsigned long long m_taken = 0;
    std::string m_text;
};
