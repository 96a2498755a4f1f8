#include "Z_PropertyTextReader.h"

#include "Z_ErrorException.h"
#include "Z_NumberText.h"
#include "Z_Property.h"

#include <cstring>

namespace {

const char* const TextUnmatchedClose = "Bad Property syntax: unmatched ']'\nPosition ";
const char* const TextOpenBeforeEquals = "Bad Property syntax: '[' found before '='\nPosition ";
const char* const TextEqualsNotFound = "Bad Property file syntax: '=' not found\nPosition ";
const char* const TextUnmatchedQuotes = "Bad Property syntax: unmatched quotes\nPosition ";
const char* const TextNestingTooDeep = "Bad Property syntax: nesting too deep\nPosition ";

const char* SkipPropertyTextSpace(const char* cursor)
{
    while (Z_NumberText::IsSpace(*cursor)) {
        ++cursor;
    }
    return cursor;
}

} // namespace

std::unique_ptr<Z_Property> Z_PropertyTextReader::Read(const char* text, const char** end)
{
    Z_PropertyTextReader reader(text);
    std::unique_ptr<Z_Property> chain = reader.ReadChain(text, 0);
    if (end != nullptr) {
        *end = reader.m_cursor;
    }
    return chain;
}

// Positions in messages count from base: the start of the text, the '[' that
// opens a list, or the character after the last nested list of the chain.
void Z_PropertyTextReader::Fail(const char* message, const char* base, const char* after)
{
    const long long position = after - base;
    const long long first = position < 10 ? 0 : position - 10;
    const int shown = static_cast<int>(strnlen(base + first, 10));
    Z_String text;
    text.Format("%s%lld Last characters: ...%.*s", message, position, shown, base + first);
    throw Z_ErrorException(text, Z_Exception::PropertySyntaxError);
}

void Z_PropertyTextReader::FailAtEnd()
{
    throw Z_ErrorException("Bad Property syntax: unexpected EOS", Z_Exception::PropertySyntaxError);
}

std::unique_ptr<Z_Property> Z_PropertyTextReader::ReadChain(const char* base, int depth)
{
    std::unique_ptr<Z_Property> head;
    Z_Property* tail = nullptr;
    const char* first = std::strpbrk(m_cursor, "[]");
    if (first == nullptr) {
        m_cursor += std::strlen(m_cursor);
        return head;
    }
    if (*first == ']') {
        Fail(TextUnmatchedClose, base, first + 1);
    }
    m_cursor = first;
    for (;;) {
        const char* nameBegin = m_cursor + 1;
        const char* nameEnd = std::strpbrk(nameBegin, "=[]");
        if (nameEnd == nullptr || (nameEnd[0] == '=' && nameEnd[1] == '\0')) {
            FailAtEnd();
        }
        if (*nameEnd != '=') {
            Fail(*nameEnd == '[' ? TextOpenBeforeEquals : TextEqualsNotFound, base, nameEnd + 1);
        }
        auto node = std::make_unique<Z_Property>();
        const char* trimmedBegin = nameBegin;
        const char* trimmedEnd = nameEnd;
        while (trimmedBegin < trimmedEnd && Z_NumberText::IsSpace(*trimmedBegin)) {
            ++trimmedBegin;
        }
        while (trimmedEnd > trimmedBegin && Z_NumberText::IsSpace(trimmedEnd[-1])) {
            --trimmedEnd;
        }
        node->m_name = Z_String::FromRange(trimmedBegin, trimmedEnd);
        Z_Property* added = Z_Property::AppendToChain(head, tail, std::move(node));
        m_cursor = nameEnd + 1;
        ReadValue(*added, base, depth);
        const char* bracket = std::strpbrk(m_cursor, "[]");
        if (bracket == nullptr) {
            m_cursor += std::strlen(m_cursor);
            return head;
        }
        m_cursor = bracket;
        if (*bracket == ']') {
            ++m_cursor;
            return head;
        }
    }
}

void Z_PropertyTextReader::ReadValue(Z_Property& node, const char*& base, int depth)
{
    m_cursor = SkipPropertyTextSpace(m_cursor);
    switch (*m_cursor) {
    case '\0':
        FailAtEnd();
    case '[':
        if (depth >= Z_Property::MaxNestingDepth) {
            Fail(TextNestingTooDeep, base, m_cursor + 1);
        }
        node.SetChildren(ReadChain(m_cursor, depth + 1).release());
        base = m_cursor;
        return;
    case ']':
        ++m_cursor;
        node.SetChildren(nullptr);
        return;
    default:
        ReadScalar(node, base);
    }
}

void Z_PropertyTextReader::ReadScalar(Z_Property& node, const char* base)
{
    const char* begin = m_cursor;
    const char* close = std::strchr(begin, ']');
    while (close != nullptr && close[-1] == '\\') {
        close = std::strchr(close + 1, ']');
    }
    if (close == nullptr) {
        FailAtEnd();
    }
    m_cursor = close + 1;
    const char* end = close;
    if (std::memchr(begin, '\\', static_cast<size_t>(end - begin)) != nullptr) {
        m_unescaped.clear();
        for (const char* cursor = begin; cursor < end; ++cursor) {
            if (*cursor != '\\' || (cursor[1] != '[' && cursor[1] != ']')) {
                m_unescaped.push_back(*cursor);
            }
        }
        begin = m_unescaped.data();
        end = begin + m_unescaped.size();
    }
    while (end > begin && Z_NumberText::IsSpace(end[-1])) {
        --end;
    }
    if (*begin == '\'' || *begin == '"') {
        if (end - begin < 2 || end[-1] != *begin) {
            Fail(TextUnmatchedQuotes, base, m_cursor);
        }
        node.SetStringRange(begin + 1, end - 1);
        return;
    }
    node.SetScalarFromText(begin, end);
}
