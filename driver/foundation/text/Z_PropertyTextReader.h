#pragma once

#include <memory>
#include <string>

class Z_Property;

// Reads the bracket form from a terminated text in memory. Syntax errors are
// Z_ErrorException objects whose messages give the position of the fault.
class Z_PropertyTextReader
{
public:
    static std::unique_ptr<Z_Property> Read(const char* text, const char** end);

private:
    explicit Z_PropertyTextReader(const char* text) : m_cursor(text) {}

    std::unique_ptr<Z_Property> ReadChain(const char* base, int depth);
    void ReadValue(Z_Property& node, const char*& base, int depth);
    void ReadScalar(Z_Property& node, const char* base);
    [[noreturn]] static void Fail(const char* message, const char* base, const char* after);
    [[noreturn]] static void FailAtEnd();

    const char* m_cursor;
    std::string m_unescaped;
};
