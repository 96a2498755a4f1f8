#include "Z_PropertyWriter.h"

#include "Z_Property.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace {

using WrittenType = Z_Property::Z_PropertyType;

constexpr size_t PropertyNumberRoom = 32;

class PropertyStringSink
{
public:
    explicit PropertyStringSink(std::string& out) : m_out(out) {}
    static bool Room(size_t) { return true; }
    void Put(const char* text, size_t length) { m_out.append(text, length); }
    void Put(char c) { m_out.push_back(c); }
    void Blanks(size_t count) { m_out.append(count, ' '); }
    static bool Failed() { return false; }

private:
    std::string& m_out;
};

// One byte is always kept back for the terminator, so no piece can run past
// the end of the buffer whatever the room checks allowed.
class PropertyBufferSink
{
public:
    PropertyBufferSink(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}
    bool Room(size_t needed)
    {
        m_failed = m_failed || m_size - m_used < needed;
        return !m_failed;
    }
    void Put(const char* text, size_t length)
    {
        if (!Room(length + 1)) {
            return;
        }
        std::memcpy(m_buffer + m_used, text, length);
        m_used += length;
    }
    void Put(char c) { Put(&c, 1); }
    void Blanks(size_t count)
    {
        if (Room(count + 1)) {
            std::memset(m_buffer + m_used, ' ', count);
            m_used += count;
        }
    }
    bool Failed() const { return m_failed; }
    void Terminate()
    {
        if (m_size > 0) {
            m_buffer[m_used < m_size ? m_used : m_size - 1] = '\0';
        }
    }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_used = 0;
    bool m_failed = false;
};

size_t CountPropertyBrackets(const char* text, size_t length)
{
    size_t count = 0;
    for (size_t index = 0; index < length; ++index) {
        count += text[index] == '[' || text[index] == ']';
    }
    return count;
}

template <typename Sink> void PutPropertyString(Sink& sink, const Z_String& value)
{
    const char* text = value.Data();
    size_t length = value.Length();
    if (Z_Property::StringProperlyQuoted(value)) {
        ++text;
        length -= 2;
    }
    const size_t brackets = CountPropertyBrackets(text, length);
    if (!sink.Room(length + brackets + 4)) {
        return;
    }
    sink.Put('"');
    if (brackets == 0) {
        sink.Put(text, length);
    } else {
        for (size_t index = 0; index < length; ++index) {
            if (text[index] == '[' || text[index] == ']') {
                sink.Put('\\');
            }
            sink.Put(text[index]);
        }
    }
    sink.Put("\"]", 2);
}

template <typename Sink>
void PutPropertyInteger(Sink& sink, int32_t value, Z_PropertyWriter::IntegerForm form)
{
    if (!sink.Room(PropertyNumberRoom)) {
        return;
    }
    char digits[PropertyNumberRoom];
    char* end = digits;
    if (form == Z_PropertyWriter::IntegerForm::Decimal) {
        end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    } else {
        const uint32_t pattern = static_cast<uint32_t>(value);
        if (pattern != 0 || form == Z_PropertyWriter::IntegerForm::StreamHex) {
            *end++ = '0';
            *end++ = 'x';
        }
        end = std::to_chars(end, digits + sizeof digits, pattern, 16).ptr;
    }
    *end++ = ']';
    sink.Put(digits, static_cast<size_t>(end - digits));
}

// Fifteen significant digits; a '.' is added where the text would otherwise
// read back as an integer.
template <typename Sink> void PutPropertyReal(Sink& sink, double value)
{
    if (!sink.Room(PropertyNumberRoom)) {
        return;
    }
    char digits[PropertyNumberRoom];
    char* end = std::to_chars(digits, digits + sizeof digits - 2, value, std::chars_format::general, 15).ptr;
    if (std::memchr(digits, '.', static_cast<size_t>(end - digits)) == nullptr &&
        std::memchr(digits, 'e', static_cast<size_t>(end - digits)) == nullptr) {
        *end++ = '.';
    }
    *end++ = ']';
    sink.Put(digits, static_cast<size_t>(end - digits));
}

size_t WriterStartDepth(int32_t indent)
{
    return indent > 0 ? static_cast<size_t>(indent) : 0;
}

} // namespace

// Depth-first without recursion, so a tree of any depth can be written.
template <typename Sink>
void Z_PropertyWriter::WriteChain(Sink& sink, const Z_Property& first, IntegerForm form)
{
    std::vector<const Z_Property*> openLists;
    size_t depth = WriterStartDepth(first.m_indent);
    const Z_Property* node = &first;
    for (;;) {
        if (PutProperty(sink, *node, depth, form)) {
            openLists.push_back(node);
            node = node->m_value.children;
            ++depth;
            continue;
        }
        for (;;) {
            if (sink.Failed() || !sink.Room(node->m_next != nullptr ? 2 : 1)) {
                return;
            }
            if (node->m_next != nullptr) {
                sink.Put('\n');
                node = node->m_next;
                break;
            }
            if (openLists.empty()) {
                return;
            }
            node = openLists.back();
            openLists.pop_back();
            --depth;
            sink.Put(']');
        }
    }
}

// Writes the opening of a property and, unless it opens a list, its value
// and closing bracket. Returns true when a list of children follows.
template <typename Sink>
bool Z_PropertyWriter::PutProperty(Sink& sink, const Z_Property& node, size_t depth, IntegerForm form)
{
    const size_t nameLength = node.m_name.Length();
    if (!sink.Room(depth + nameLength + 5)) {
        return false;
    }
    sink.Blanks(depth);
    sink.Put('[');
    sink.Put(node.m_name.Data(), nameLength);
    sink.Put('=');
    switch (node.m_type) {
    case WrittenType::Meta:
        if (node.m_value.children != nullptr) {
            sink.Put('\n');
            return true;
        }
        sink.Put(']');
        break;
    case WrittenType::String:
        PutPropertyString(sink, node.m_value.text);
        break;
    case WrittenType::Integer:
        PutPropertyInteger(sink, node.m_value.integer, form);
        break;
    case WrittenType::Real:
        PutPropertyReal(sink, node.m_value.real);
        break;
    case WrittenType::Invalid:
        break;
    }
    return false;
}

size_t Z_PropertyWriter::ValueSize(const Z_Property& node)
{
    switch (node.m_type) {
    case WrittenType::Meta:
        return 1;
    case WrittenType::String: {
        const Z_String& text = node.m_value.text;
        const size_t length = text.Length();
        return length + (Z_Property::StringProperlyQuoted(text) ? 0 : 2) +
               CountPropertyBrackets(text.Data(), length);
    }
    case WrittenType::Integer:
    case WrittenType::Real:
        return PropertyNumberRoom;
    case WrittenType::Invalid:
        // Nothing is written for the value, but the writer asks for the
        // name and five bytes before any property, as for an empty list: a
        // bound without this byte would be refused by the writer it sizes.
        return 1;
    }
    return 0;
}

void Z_PropertyWriter::Write(std::string& out, const Z_Property& first, IntegerForm form)
{
    out.reserve(out.size() + MaxSize(first, true));
    PropertyStringSink sink(out);
    WriteChain(sink, first, form);
}

bool Z_PropertyWriter::WriteToBuffer(char* buffer, size_t size, const Z_Property& first, bool hex)
{
    PropertyBufferSink sink(buffer, size);
    WriteChain(sink, first, hex ? IntegerForm::CHex : IntegerForm::Decimal);
    if (!sink.Failed()) {
        sink.Room(1);
    }
    sink.Terminate();
    return !sink.Failed();
}

size_t Z_PropertyWriter::MaxSize(const Z_Property& first, bool withSiblings)
{
    std::vector<const Z_Property*> openLists;
    size_t depth = WriterStartDepth(first.m_indent);
    size_t total = 0;
    const Z_Property* node = &first;
    for (;;) {
        total += depth + node->m_name.Length() + 4 + ValueSize(*node);
        if (node->m_type == WrittenType::Meta && node->m_value.children != nullptr) {
            openLists.push_back(node);
            node = node->m_value.children;
            ++depth;
            continue;
        }
        for (;;) {
            if (node->m_next != nullptr && (withSiblings || !openLists.empty())) {
                total += 1;
                node = node->m_next;
                break;
            }
            if (openLists.empty()) {
                return total;
            }
            node = openLists.back();
            openLists.pop_back();
            --depth;
        }
    }
}
