#pragma once

#include <cstddef>
#include <string>

class Z_Property;

// Writes a property and its following siblings in the bracket form, one
// property per line, each indented by its nesting depth.
class Z_PropertyWriter
{
public:
    enum class IntegerForm
    {
        Decimal,
        StreamHex,
        CHex
    };

    static void Write(std::string& out, const Z_Property& first, IntegerForm form);

    // Writes into a caller's buffer, checking the room before each piece as the
    // size bounds assume; false when the text did not fit (the buffer then holds
    // a terminated partial text).
    static bool WriteToBuffer(char* buffer, size_t size, const Z_Property& first, bool hex);

    static size_t MaxSize(const Z_Property& first, bool withSiblings);

private:
    template <typename Sink> static void WriteChain(Sink& sink, const Z_Property& first, IntegerForm form);
    template <typename Sink>
    static bool PutProperty(Sink& sink, const Z_Property& node, size_t depth, IntegerForm form);
    static size_t ValueSize(const Z_Property& node);
};
