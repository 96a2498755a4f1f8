#pragma once

#include <iosfwd>
#include <memory>
#include <string>

class Z_Property;

// Reads the bracket form from a stream, one character at a time, and leaves
// the stream after what it read. Syntax errors give the line and column of
// the offending character and the characters before it. They are counted
// from the stream's start when the stream can seek back to it (a string or
// a file: it is read again up to the fault, and then left where it was);
// a stream that cannot seek (a pipe cannot be read again) counts them from
// where reading began.
class Z_PropertyStreamReader
{
public:
    static std::unique_ptr<Z_Property> Read(std::istream& in);

private:
    static constexpr unsigned RecentSize = 11;

    explicit Z_PropertyStreamReader(std::streambuf* buffer) : m_buffer(buffer) {}

    // Where the reader stands: the character taken last and those before it.
    struct Place
    {
        long long line = 1;
        long long column = 0;
        bool atLineStart = false;
        char recent[RecentSize] = {};
        unsigned long long taken = 0;
    };

    int Take();
    void CountFromStreamStart();
    std::unique_ptr<Z_Property> ReadChain(int depth, bool openTaken);
    void ReadValue(Z_Property& node, int depth);
    void ReadScalar(Z_Property& node, int first);
    [[noreturn]] void Fail(const char* message);
    [[noreturn]] static void FailAtEnd();

    std::streambuf* m_buffer;
    Place m_place;
    bool m_ended = false;
    std::string m_text;
};
