#include "Z_PropertyStreamReader.h"

#include "Z_ErrorException.h"
#include "Z_NumberText.h"
#include "Z_Property.h"

#include <istream>

namespace {

const char* const FileUnmatchedClose = "Bad Property file syntax: unmatched ']'\nLine ";
const char* const FileOpenBeforeEquals = "Bad Property file syntax: '[' found before '='\nLine ";
const char* const FileEqualsNotFound = "Bad Property file syntax: '=' not found\nLine ";
const char* const FileUnmatchedQuotes = "Bad Property file syntax: unmatched quotes\nLine ";
const char* const FileNestingTooDeep = "Bad Property file syntax: nesting too deep\nLine ";

constexpr int PropertyStreamEnd = std::char_traits<char>::eof();
const std::streampos InvalidStreamPosition(std::streamoff(-1));

} // namespace

std::unique_ptr<Z_Property> Z_PropertyStreamReader::Read(std::istream& in)
{
    const std::istream::sentry sentry(in, true);
    if (!sentry) {
        return nullptr;
    }
    Z_PropertyStreamReader reader(in.rdbuf());
    std::unique_ptr<Z_Property> chain = reader.ReadChain(0, false);
    if (reader.m_ended) {
        in.setstate(std::ios_base::eofbit);
    }
    return chain;
}

int Z_PropertyStreamReader::Take()
{
    const int c = m_buffer->sbumpc();
    if (c == PropertyStreamEnd) {
        m_ended = true;
        return PropertyStreamEnd;
    }
    if (m_place.atLineStart) {
        ++m_place.line;
        m_place.column = 1;
    } else {
        ++m_place.column;
    }
    m_place.atLineStart = c == '\n';
    m_place.recent[m_place.taken % RecentSize] = static_cast<char>(c);
    ++m_place.taken;
    return c;
}

// Reads the stream again from its start up to where the reader stands and
// puts it back there; a stream that cannot seek keeps the count it has.
void Z_PropertyStreamReader::CountFromStreamStart()
{
    const std::streampos here = m_buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == InvalidStreamPosition ||
        m_buffer->pubseekpos(0, std::ios_base::in) == InvalidStreamPosition) {
        return;
    }
    const Place fromReadStart = m_place;
    m_place = Place();
    for (std::streamoff count = here; count > 0; --count) {
        if (Take() == PropertyStreamEnd) {
            m_place = fromReadStart;
            break;
        }
    }
    m_buffer->pubseekpos(here, std::ios_base::in);
}

// The offending character is the last one taken; the message shows up to
// ten characters before it.
void Z_PropertyStreamReader::Fail(const char* message)
{
    CountFromStreamStart();
    std::string before;
    const unsigned long long taken = m_place.taken;
    const unsigned long long first = taken > RecentSize ? taken - RecentSize : 0;
    for (unsigned long long index = first; index + 1 < taken; ++index) {
        before.push_back(m_place.recent[index % RecentSize]);
    }
    Z_String text;
    text.Format("%s%lld Column %lld Last characters: ...%s", message, m_place.line, m_place.column,
                before.c_str());
    throw Z_ErrorException(text, Z_Exception::PropertySyntaxError);
}

void Z_PropertyStreamReader::FailAtEnd()
{
    throw Z_ErrorException("Bad Property file syntax: unexpected EOF", Z_Exception::PropertySyntaxError);
}

std::unique_ptr<Z_Property> Z_PropertyStreamReader::ReadChain(int depth, bool openTaken)
{
    std::unique_ptr<Z_Property> head;
    Z_Property* tail = nullptr;
    for (int c = openTaken ? '[' : Take(); c != '['; c = Take()) {
        if (c == PropertyStreamEnd) {
            return head;
        }
        if (c == ']') {
            Fail(FileUnmatchedClose);
        }
    }
    for (;;) {
        m_text.clear();
        for (int c = Take(); c != '='; c = Take()) {
            if (c == PropertyStreamEnd) {
                FailAtEnd();
            }
            if (c == '[' || c == ']') {
                Fail(c == '[' ? FileOpenBeforeEquals : FileEqualsNotFound);
            }
            m_text.push_back(static_cast<char>(c));
        }
        auto node = std::make_unique<Z_Property>();
        node->m_name = Z_String(m_text.c_str());
        if (!m_text.empty() &&
            (Z_NumberText::IsSpace(m_text.front()) || Z_NumberText::IsSpace(m_text.back()))) {
            node->m_name.Trim();
        }
        Z_Property* added = Z_Property::AppendToChain(head, tail, std::move(node));
        ReadValue(*added, depth);
        int c = Take();
        while (c != '[' && c != ']' && c != PropertyStreamEnd) {
            c = Take();
        }
        if (c != '[') {
            return head;
        }
    }
}

void Z_PropertyStreamReader::ReadValue(Z_Property& node, int depth)
{
    int c = Take();
    while (c != PropertyStreamEnd && Z_NumberText::IsSpace(static_cast<char>(c))) {
        c = Take();
    }
    switch (c) {
    case PropertyStreamEnd:
        FailAtEnd();
    case '[':
        if (depth >= Z_Property::MaxNestingDepth) {
            Fail(FileNestingTooDeep);
        }
        node.SetChildren(ReadChain(depth + 1, true).release());
        return;
    case ']':
        node.SetChildren(nullptr);
        return;
    default:
        ReadScalar(node, c);
    }
}

// "\[" and "\]" stand for brackets; the backslash before them is dropped as
// the scalar is collected.
void Z_PropertyStreamReader::ReadScalar(Z_Property& node, int first)
{
    m_text.clear();
    int previous = PropertyStreamEnd;
    for (int c = first; c != ']' || previous == '\\'; c = Take()) {
        if (c == PropertyStreamEnd) {
            FailAtEnd();
        }
        if ((c == '[' || c == ']') && previous == '\\') {
            m_text.back() = static_cast<char>(c);
        } else {
            m_text.push_back(static_cast<char>(c));
        }
        previous = c;
    }
    const char* begin = m_text.data();
    const char* end = begin + m_text.size();
    while (end > begin && Z_NumberText::IsSpace(end[-1])) {
        --end;
    }
    if (*begin == '\'' || *begin == '"') {
        if (end - begin < 2 || end[-1] != *begin) {
            Fail(FileUnmatchedQuotes);
        }
        node.SetStringRange(begin + 1, end - 1);
        return;
    }
    node.SetScalarFromText(begin, end);
}
