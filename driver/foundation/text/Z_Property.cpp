#include "Z_Property.h"

#include "Z_ErrorException.h"
#include "Z_FatalException.h"
#include "Z_NumberText.h"
#include "Z_PropertySearch.h"
#include "Z_PropertyStreamReader.h"
#include "Z_PropertyTextReader.h"
#include "Z_PropertyWriter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using NodeType = Z_Property::Z_PropertyType;

const char* const AddingNeedsMeta =
    "Z_Property fatal error:\nAdding a property is allowed only for meta properties";
const char* const ReplaceNeedsSameType = "Z_Property error:\nReplaceValue - wrong property type";
const char* const DeleteNeedsMeta = "Z_Property error:\nDeleteProperty allowed only for meta properties";

[[noreturn]] void ThrowPropertyIllegal(const char* message)
{
    throw Z_FatalException(message, Z_Exception::PropertyIllegalUse);
}

[[noreturn]] void ThrowPropertyWrongType(const char* message)
{
    throw Z_ErrorException(message, Z_Exception::PropertyWrongType);
}

// A copy was once made by writing the tree and reading it back, and what
// that did to the tree stays part of copying: an invalid property (which
// writes a text no reader accepts) cannot be copied.
[[noreturn]] void ThrowCopyOfInvalid()
{
    throw Z_ErrorException("Bad Property file syntax: unexpected EOF", Z_Exception::PropertySyntaxError);
}

[[noreturn]] void ThrowCopyTooDeep()
{
    throw Z_ErrorException("Bad Property file syntax: nesting too deep", Z_Exception::PropertySyntaxError);
}

[[noreturn]] void ThrowTableTooDeep()
{
    throw Z_ErrorException("Bad Property syntax: nesting too deep", Z_Exception::PropertySyntaxError);
}

void WritePropertyTableRows(std::string& out, const Z_Property* chain, const std::string& prefix)
{
    for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
        if (node->Type() == NodeType::Meta) {
            if (node->Children() != nullptr) {
                WritePropertyTableRows(out, node->Children(), prefix + node->Name().Data() + '\t');
            }
            continue;
        }
        out += prefix;
        out += node->Name().Data();
        out += '\t';
        out += node->ValueAsString().Data();
        out += '\n';
    }
}

size_t PropertyChainLength(const Z_Property* chain)
{
    size_t count = 0;
    for (; chain != nullptr; chain = chain->Next()) {
        ++count;
    }
    return count;
}

int32_t PropertyRealTruncated(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    if (value >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

} // namespace

Z_Property::Z_Property() : m_indent(0), m_type(Z_PropertyType::Invalid), m_next(nullptr) {}

Z_Property::Z_Property(const Z_String& name)
    : m_name(name), m_indent(0), m_type(Z_PropertyType::Meta), m_next(nullptr)
{}

Z_Property::Z_Property(const Z_String& name, double value)
    : m_name(name), m_indent(0), m_type(Z_PropertyType::Real), m_next(nullptr)
{
    m_value.real = value;
}

Z_Property::Z_Property(const Z_String& name, int32_t value)
    : m_name(name), m_indent(0), m_type(Z_PropertyType::Integer), m_next(nullptr)
{
    m_value.integer = value;
}

Z_Property::Z_Property(const Z_String& name, const Z_String& value)
    : m_name(name), m_indent(0), m_type(Z_PropertyType::Invalid), m_next(nullptr)
{
    SetString(value);
}

Z_Property::Z_Property(size_t size, const char* text) : Z_Property()
{
    if (text == nullptr || size == 0) {
        throw Z_ErrorException("No input string", Z_Exception::PropertyInputText);
    }
    if (strnlen(text, size) >= size) {
        throw Z_ErrorException("Input string too long", Z_Exception::PropertyInputText);
    }
    std::unique_ptr<Z_Property> chain = Z_PropertyTextReader::Read(text, nullptr);
    if (chain != nullptr) {
        TakeOver(*chain);
    }
}

Z_Property::Z_Property(std::istream& in) : Z_Property()
{
    std::unique_ptr<Z_Property> chain = Z_PropertyStreamReader::Read(in);
    if (chain != nullptr) {
        TakeOver(*chain);
    }
}

Z_Property::Z_Property(const Z_Property& other) : Z_Property()
{
    std::unique_ptr<Z_Property> chain = CopyChain(other, 0);
    TakeOver(*chain);
    m_name = other.m_name;
    m_indent = other.m_indent;
}

Z_Property& Z_Property::operator=(const Z_Property& other)
{
    if (this == &other) {
        return *this;
    }
    std::unique_ptr<Z_Property> chain = CopyChain(other, 0);
    chain->m_name = other.m_name;
    chain->m_indent = other.m_indent;
    Clear();
    TakeOver(*chain);
    return *this;
}

// Iterative, so that neither long sibling chains nor deep lists can exhaust
// the stack: every owned chain is spliced into one pending list.
Z_Property::~Z_Property()
{
    Z_Property* pending = nullptr;
    const auto adopt = [&pending](Z_Property* chain) {
        if (chain == nullptr) {
            return;
        }
        Z_Property* tail = chain;
        while (tail->m_next != nullptr) {
            tail = tail->m_next;
        }
        tail->m_next = pending;
        pending = chain;
    };
    const auto detachChildren = [](Z_Property& node) -> Z_Property* {
        if (node.m_type != Z_PropertyType::Meta) {
            return nullptr;
        }
        Z_Property* children = node.m_value.children;
        node.m_value.children = nullptr;
        return children;
    };
    adopt(detachChildren(*this));
    adopt(m_next);
    m_next = nullptr;
    while (pending != nullptr) {
        Z_Property* node = pending;
        pending = node->m_next;
        node->m_next = nullptr;
        adopt(detachChildren(*node));
        delete node;
    }
    DestroyPayload();
}

// The children and following siblings move to a temporary node, whose
// destructor releases them.
Z_Property& Z_Property::Clear()
{
    Z_Property released(Z_String{});
    if (m_type == Z_PropertyType::Meta) {
        released.m_value.children = m_value.children;
        m_value.children = nullptr;
    }
    released.m_next = m_next;
    m_next = nullptr;
    DestroyPayload();
    m_type = Z_PropertyType::Invalid;
    return *this;
}

void Z_Property::DestroyPayload()
{
    if (m_type == Z_PropertyType::String) {
        m_value.text.~Z_String();
    }
    m_value.children = nullptr;
}

void Z_Property::SetString(const Z_String& text)
{
    // Copied before the former value goes: a copy that runs out of memory
    // leaves the node as it was, not a list whose children are the
    // string's bytes.
    Z_String copy(text);
    DestroyPayload();
    new (&m_value.text) Z_String(std::move(copy));
    m_type = Z_PropertyType::String;
}

void Z_Property::SetStringRange(const char* begin, const char* end)
{
    // Taken before the former value goes: a range too long for a string
    // throws, and leaves the node as it was.
    Z_String text = Z_String::FromRange(begin, end);
    DestroyPayload();
    new (&m_value.text) Z_String(std::move(text));
    m_type = Z_PropertyType::String;
}

// An unquoted scalar is an integer when the integer conversion reads all of
// it, a real when the real conversion does, and a string otherwise.
void Z_Property::SetScalarFromText(const char* begin, const char* end)
{
    if (begin == end) {
        SetStringRange(begin, end);
        return;
    }
    const char* stop = nullptr;
    const uint32_t integer = Z_NumberText::ScanUnsigned32(begin, end, &stop);
    if (stop == end) {
        DestroyPayload();
        m_type = Z_PropertyType::Integer;
        m_value.integer = static_cast<int32_t>(integer);
        return;
    }
    const double real = Z_NumberText::ScanReal(begin, end, &stop);
    if (stop == end) {
        DestroyPayload();
        m_type = Z_PropertyType::Real;
        m_value.real = real;
        return;
    }
    SetStringRange(begin, end);
}

void Z_Property::SetChildren(Z_Property* children)
{
    DestroyPayload();
    m_type = Z_PropertyType::Meta;
    m_value.children = children;
}

// Moves name, type, value and following siblings out of other, which must
// not be this property's own descendant; this property must be empty.
void Z_Property::TakeOver(Z_Property& other)
{
    m_name = std::move(other.m_name);
    m_indent = other.m_indent;
    m_type = other.m_type;
    if (other.m_type == Z_PropertyType::String) {
        new (&m_value.text) Z_String(std::move(other.m_value.text));
    } else {
        std::memcpy(static_cast<void*>(&m_value), &other.m_value, sizeof m_value);
    }
    other.DestroyPayload();
    other.m_type = Z_PropertyType::Invalid;
    m_next = other.m_next;
    other.m_next = nullptr;
}

Z_Property* Z_Property::AppendToChain(std::unique_ptr<Z_Property>& head, Z_Property*& tail,
                                      std::unique_ptr<Z_Property> node)
{
    Z_Property* added = node.get();
    if (tail != nullptr) {
        tail->m_next = node.release();
    } else {
        head = std::move(node);
    }
    tail = added;
    return added;
}

std::unique_ptr<Z_Property> Z_Property::CopyChain(const Z_Property& first, int32_t depth)
{
    std::unique_ptr<Z_Property> head;
    Z_Property* tail = nullptr;
    for (const Z_Property* source = &first; source != nullptr; source = source->m_next) {
        auto node = std::make_unique<Z_Property>(Z_String(source->m_name).Trim());
        switch (source->m_type) {
        case Z_PropertyType::Invalid:
            ThrowCopyOfInvalid();
        case Z_PropertyType::Meta:
            if (source->m_value.children != nullptr) {
                if (depth >= MaxNestingDepth) {
                    ThrowCopyTooDeep();
                }
                node->m_value.children = CopyChain(*source->m_value.children, depth + 1).release();
            }
            break;
        case Z_PropertyType::String: {
            const Z_String& text = source->m_value.text;
            if (StringProperlyQuoted(text)) {
                node->SetStringRange(text.Data() + 1, text.Data() + text.Length() - 1);
            } else {
                node->SetString(text);
            }
            break;
        }
        case Z_PropertyType::Integer:
        case Z_PropertyType::Real:
            node->m_type = source->m_type;
            std::memcpy(static_cast<void*>(&node->m_value), &source->m_value, sizeof node->m_value);
            break;
        }
        AppendToChain(head, tail, std::move(node));
    }
    return head;
}

std::unique_ptr<Z_Property> Z_Property::FromCStringPrivate(const char* text, const char** end)
{
    if (text == nullptr) {
        if (end != nullptr) {
            *end = nullptr;
        }
        return nullptr;
    }
    return Z_PropertyTextReader::Read(text, end);
}

std::unique_ptr<Z_Property> Z_Property::FromText(const char* text)
{
    return text != nullptr ? FromCStringPrivate(text, nullptr) : nullptr;
}

std::unique_ptr<Z_Property> Z_Property::FromWholeText(const char* text)
{
    std::unique_ptr<Z_Property> tree = FromText(text);
    // A closing bracket behind a whole text ends the reading at its top
    // level, and the '[' behind it is never read; behind a text left open,
    // that bracket closes a list and the '[' begins a node that the end
    // cuts, which raises the reader's syntax error.
    if (tree) {
        (void)FromText((std::string(text) + "][").c_str());
    }
    return tree;
}

void Z_Property::RefuseListsLeftOpen(const std::string& text)
{
    // As for a whole text: behind a whole one the closing bracket ends the
    // reading, behind one left open it closes a list and the node the '['
    // begins is cut.
    std::istringstream closed(text + "][");
    static_cast<void>(Z_Property(closed));
}

std::ostream& operator<<(std::ostream& out, const Z_Property& property)
{
    const bool hex = (out.flags() & std::ios_base::basefield) == std::ios_base::hex;
    std::string text;
    Z_PropertyWriter::Write(text, property,
                            hex ? Z_PropertyWriter::IntegerForm::StreamHex
                                : Z_PropertyWriter::IntegerForm::Decimal);
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Z_String& Z_Property::AsString(Z_String& out) const
{
    std::string text;
    Z_PropertyWriter::Write(text, *this, Z_PropertyWriter::IntegerForm::Decimal);
    out = text.c_str();
    return out;
}

size_t Z_Property::AsCString(char* buffer, size_t size, bool hex) const
{
    if (buffer != nullptr && Z_PropertyWriter::WriteToBuffer(buffer, size, *this, hex)) {
        return 0;
    }
    return MaxSizeOfStringRep();
}

size_t Z_Property::MaxSizeOfStringRep() const
{
    return Z_PropertyWriter::MaxSize(*this, true);
}

size_t Z_Property::MaxSizeNoSibling() const
{
    return Z_PropertyWriter::MaxSize(*this, false);
}

Z_Property& Z_Property::SetIndent(int32_t depth)
{
    m_indent = depth;
    return *this;
}

Z_Property& Z_Property::ClearIndent()
{
    m_indent = 0;
    return *this;
}

bool Z_Property::StringProperlyQuoted(const Z_String& text)
{
    const char* data = text.Data();
    const unsigned length = text.Length();
    return length >= 2 && (data[0] == '\'' || data[0] == '"') && data[length - 1] == data[0];
}

const Z_Property* Z_Property::Children(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    return m_type == Z_PropertyType::Meta ? m_value.children : nullptr;
}

Z_Property* Z_Property::Children(const Z_Property** next)
{
    return const_cast<Z_Property*>(static_cast<const Z_Property*>(this)->Children(next));
}

const Z_String* Z_Property::StringValue(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    return m_type == Z_PropertyType::String ? &m_value.text : nullptr;
}

const int32_t* Z_Property::IntegerValue(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    return m_type == Z_PropertyType::Integer ? &m_value.integer : nullptr;
}

const Z_Property* Z_Property::Property(const Z_String& path, int32_t depth) const
{
    return Z_PropertySearch(path, true, Z_PropertyType::Invalid).Find(*this, depth);
}

Z_Property* Z_Property::Property(const Z_String& path, int32_t depth)
{
    return const_cast<Z_Property*>(static_cast<const Z_Property*>(this)->Property(path, depth));
}

const Z_Property* Z_Property::MetaProperty(const Z_String& path, int32_t depth) const
{
    return Z_PropertySearch(path, false, Z_PropertyType::Meta).Find(*this, depth);
}

Z_Property* Z_Property::MetaProperty(const Z_String& path, int32_t depth)
{
    return const_cast<Z_Property*>(static_cast<const Z_Property*>(this)->MetaProperty(path, depth));
}

const void* Z_Property::Value(const Z_String& path, Z_PropertyType type, int32_t depth,
                              const Z_Property** next) const
{
    const Z_Property* node = Z_PropertySearch(path, false, type).Find(*this, depth);
    if (next != nullptr) {
        *next = node != nullptr ? node->m_next : nullptr;
    }
    if (node == nullptr) {
        return nullptr;
    }
    switch (type) {
    case Z_PropertyType::Meta:
        return node->m_value.children;
    case Z_PropertyType::String:
        return &node->m_value.text;
    case Z_PropertyType::Integer:
        return &node->m_value.integer;
    case Z_PropertyType::Real:
        return &node->m_value.real;
    case Z_PropertyType::Invalid:
        break;
    }
    return nullptr;
}

const Z_Property* Z_Property::FindMeta(const Z_String& path, const Z_Property** next) const
{
    return static_cast<const Z_Property*>(Value(path, Z_PropertyType::Meta, -1, next));
}

const Z_String* Z_Property::FindString(const Z_String& path, const Z_Property** next) const
{
    return static_cast<const Z_String*>(Value(path, Z_PropertyType::String, -1, next));
}

const int32_t* Z_Property::FindInteger(const Z_String& path, const Z_Property** next) const
{
    return static_cast<const int32_t*>(Value(path, Z_PropertyType::Integer, -1, next));
}

const Z_Property* Z_Property::MetaChild(const Z_String& path, int32_t depth, const Z_Property** next) const
{
    return static_cast<const Z_Property*>(Value(path, Z_PropertyType::Meta, depth, next));
}

const Z_String* Z_Property::StringChild(const Z_String& path, int32_t depth, const Z_Property** next) const
{
    return static_cast<const Z_String*>(Value(path, Z_PropertyType::String, depth, next));
}

const double* Z_Property::RealChild(const Z_String& path, int32_t depth, const Z_Property** next) const
{
    return static_cast<const double*>(Value(path, Z_PropertyType::Real, depth, next));
}

double Z_Property::ValueAsReal(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    switch (m_type) {
    case Z_PropertyType::Integer:
        return m_value.integer;
    case Z_PropertyType::Real:
        return m_value.real;
    case Z_PropertyType::Meta:
        ThrowPropertyIllegal("Illegal: MetaProperty cannot be represented as Real");
    case Z_PropertyType::String:
        ThrowPropertyIllegal("Illegal: StringProperty cannot be represented as Real");
    case Z_PropertyType::Invalid:
        break;
    }
    ThrowPropertyIllegal("Illegal: invalid Z_Property cannot be represented as Real");
}

// A real out of the 32-bit range is clipped to it rather than converted
// with undefined behaviour.
int32_t Z_Property::ValueAsInteger(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    switch (m_type) {
    case Z_PropertyType::Integer:
        return m_value.integer;
    case Z_PropertyType::Real:
        return PropertyRealTruncated(m_value.real);
    case Z_PropertyType::Meta:
        ThrowPropertyIllegal("Illegal: MetaProperty cannot be represented as Integer");
    case Z_PropertyType::String:
        ThrowPropertyIllegal("Illegal: StringProperty cannot be represented as Integer");
    case Z_PropertyType::Invalid:
        break;
    }
    ThrowPropertyIllegal("Illegal: invalid Z_Property cannot be represented as Integer");
}

Z_String Z_Property::ValueAsString(const Z_Property** next) const
{
    if (next != nullptr) {
        *next = m_next;
    }
    switch (m_type) {
    case Z_PropertyType::String:
        return m_value.text;
    case Z_PropertyType::Integer:
        return Z_String(m_value.integer);
    case Z_PropertyType::Real:
        return Z_String(m_value.real, 15u);
    case Z_PropertyType::Meta:
        if (m_value.children != nullptr) {
            Z_String text;
            return m_value.children->AsString(text);
        }
        return Z_String("empty");
    case Z_PropertyType::Invalid:
        break;
    }
    return Z_String("invalid");
}

const Z_Property* Z_Property::FindWithDefault(const Z_String& path, int32_t depth,
                                              const Z_Property** next) const
{
    const Z_Property* node = Property(path, depth);
    if (node == nullptr && next != nullptr) {
        *next = nullptr;
    }
    return node;
}

double Z_Property::ValueAsReal(double fallback, const Z_String& path, int32_t depth,
                               const Z_Property** next) const
{
    const Z_Property* node = FindWithDefault(path, depth, next);
    return node != nullptr ? node->ValueAsReal(next) : fallback;
}

double Z_Property::ValueAsReal(double fallback, const Z_String& path, const Z_Property** next) const
{
    return ValueAsReal(fallback, path, -1, next);
}

int32_t Z_Property::ValueAsInteger(int32_t fallback, const Z_String& path, int32_t depth,
                                   const Z_Property** next) const
{
    const Z_Property* node = FindWithDefault(path, depth, next);
    return node != nullptr ? node->ValueAsInteger(next) : fallback;
}

int32_t Z_Property::ValueAsInteger(int32_t fallback, const Z_String& path, const Z_Property** next) const
{
    return ValueAsInteger(fallback, path, -1, next);
}

Z_String Z_Property::ValueAsString(const Z_String& fallback, const Z_String& path, int32_t depth,
                                   const Z_Property** next) const
{
    const Z_Property* node = FindWithDefault(path, depth, next);
    return node != nullptr ? node->ValueAsString(next) : fallback;
}

Z_String Z_Property::ValueAsString(const Z_String& fallback, const Z_String& path,
                                   const Z_Property** next) const
{
    return ValueAsString(fallback, path, -1, next);
}

bool Z_Property::ValueAsBool(const Z_String& path, bool fallback) const
{
    const Z_Property* node = Property(path, -1);
    if (node == nullptr) {
        return fallback;
    }
    Z_String text = node->ValueAsString();
    text.Trim().ToLower();
    if (StringProperlyQuoted(text)) {
        text = Z_String(text.Data() + 1, text.Length() - 2);
    }
    return text != Z_String("no") && text != Z_String("off") && text != Z_String("0") &&
           text != Z_String("false");
}

void Z_Property::RequireMeta(const char* operation) const
{
    if (m_type != Z_PropertyType::Meta) {
        ThrowPropertyIllegal(operation);
    }
}

void Z_Property::AppendChild(Z_Property* child)
{
    Z_Property** link = &m_value.children;
    while (*link != nullptr) {
        link = &(*link)->m_next;
    }
    *link = child;
}

// From last, the walk meets only the siblings that the copy of a chain
// brought with it.
void Z_Property::AppendChildAfter(Z_Property* last, Z_Property* child)
{
    if (last == nullptr) {
        AppendChild(child);
        return;
    }
    while (last->m_next != nullptr) {
        last = last->m_next;
    }
    last->m_next = child;
}

Z_Property* Z_Property::AddPropertyAfter(Z_Property* last, const Z_String& name)
{
    RequireMeta(AddingNeedsMeta);
    Z_Property* child = new Z_Property(name);
    AppendChildAfter(last, child);
    return child;
}

Z_Property* Z_Property::AddPropertyAfter(Z_Property* last, const Z_Property& property)
{
    RequireMeta(AddingNeedsMeta);
    std::unique_ptr<Z_Property> copy = CopyChain(property, 0);
    copy->m_name = property.m_name;
    copy->m_indent = property.m_indent;
    Z_Property* child = copy.release();
    AppendChildAfter(last, child);
    return child;
}

Z_Property* Z_Property::AddProperty(const Z_String& name)
{
    return AddPropertyAfter(nullptr, name);
}

Z_Property* Z_Property::AddProperty(const Z_String& name, double value)
{
    RequireMeta(AddingNeedsMeta);
    Z_Property* child = new Z_Property(name, value);
    AppendChild(child);
    return child;
}

Z_Property* Z_Property::AddProperty(const Z_String& name, int32_t value)
{
    RequireMeta(AddingNeedsMeta);
    Z_Property* child = new Z_Property(name, value);
    AppendChild(child);
    return child;
}

Z_Property* Z_Property::AddProperty(const Z_String& name, const Z_String& value)
{
    RequireMeta(AddingNeedsMeta);
    Z_Property* child = new Z_Property(name, value);
    AppendChild(child);
    return child;
}

Z_Property* Z_Property::AddProperty(const Z_Property& property)
{
    return AddPropertyAfter(nullptr, property);
}

Z_Property& Z_Property::ReplaceValue(double value)
{
    if (m_type != Z_PropertyType::Real) {
        ThrowPropertyWrongType(ReplaceNeedsSameType);
    }
    m_value.real = value;
    return *this;
}

Z_Property& Z_Property::ReplaceValue(int32_t value)
{
    if (m_type != Z_PropertyType::Integer) {
        ThrowPropertyWrongType(ReplaceNeedsSameType);
    }
    m_value.integer = value;
    return *this;
}

Z_Property& Z_Property::ReplaceValue(const Z_String& value)
{
    if (m_type != Z_PropertyType::String) {
        ThrowPropertyWrongType(ReplaceNeedsSameType);
    }
    m_value.text = value;
    return *this;
}

Z_Property& Z_Property::ReplaceValue(const Z_String& path, double value)
{
    if (Z_Property* node = Property(path, -1); node != nullptr) {
        node->ReplaceValue(value);
    }
    return *this;
}

Z_Property& Z_Property::ReplaceValue(const Z_String& path, int32_t value)
{
    if (Z_Property* node = Property(path, -1); node != nullptr) {
        node->ReplaceValue(value);
    }
    return *this;
}

Z_Property& Z_Property::ReplaceValue(const Z_String& path, const Z_String& value)
{
    if (Z_Property* node = Property(path, -1); node != nullptr) {
        node->ReplaceValue(value);
    }
    return *this;
}

Z_Property& Z_Property::DeleteValue()
{
    if (m_type != Z_PropertyType::Meta) {
        ThrowPropertyWrongType("Z_Property error:\nDeleteValue allowed only for meta properties");
    }
    delete m_value.children;
    m_value.children = nullptr;
    return *this;
}

Z_Property& Z_Property::DeleteProperty(const Z_String& name)
{
    if (m_type != Z_PropertyType::Meta) {
        ThrowPropertyWrongType(DeleteNeedsMeta);
    }
    for (Z_Property** link = &m_value.children; *link != nullptr; link = &(*link)->m_next) {
        if ((*link)->m_name == name) {
            Z_Property* doomed = *link;
            *link = doomed->m_next;
            doomed->m_next = nullptr;
            delete doomed;
            break;
        }
    }
    return *this;
}

Z_Property& Z_Property::DeleteProperty(Z_Property** child, Z_Property** next)
{
    if (m_type != Z_PropertyType::Meta) {
        ThrowPropertyWrongType(DeleteNeedsMeta);
    }
    if (child == nullptr || *child == nullptr) {
        return *this;
    }
    for (Z_Property** link = &m_value.children; *link != nullptr; link = &(*link)->m_next) {
        if (*link == *child) {
            Z_Property* doomed = *link;
            *link = doomed->m_next;
            if (next != nullptr) {
                *next = doomed->m_next;
            }
            doomed->m_next = nullptr;
            delete doomed;
            *child = nullptr;
            break;
        }
    }
    return *this;
}

void Z_Property::ExtractProperty(Z_Property** head, Z_Property** node)
{
    if (head == nullptr || node == nullptr || *node == nullptr) {
        return;
    }
    // The node is held aside: node may be the very link that moves on (the
    // head given twice).
    Z_Property* const extracted = *node;
    for (Z_Property** link = head; *link != nullptr; link = &(*link)->m_next) {
        if (*link == extracted) {
            *link = extracted->m_next;
            extracted->m_next = nullptr;
            return;
        }
    }
}

namespace {

bool PropertyScalarsEqual(const Z_Property& a, const Z_Property& b)
{
    switch (a.Type()) {
    case NodeType::String:
        return *a.StringValue() == *b.StringValue();
    case NodeType::Integer:
        return *a.IntegerValue() == *b.IntegerValue();
    case NodeType::Real:
        return a.ValueAsReal() == b.ValueAsReal();
    case NodeType::Meta:
    case NodeType::Invalid:
        break;
    }
    return false;
}

using PropertyChainTest = bool (*)(const Z_Property&, const Z_Property&);

// Both lists empty, or both non-empty and matching under the given test.
bool PropertyListsMatch(const Z_Property& a, const Z_Property& b, PropertyChainTest test)
{
    if (a.Children() == nullptr || b.Children() == nullptr) {
        return a.Children() == b.Children();
    }
    return test(*a.Children(), *b.Children());
}

bool PropertySameValue(const Z_Property& a, const Z_Property& b, PropertyChainTest chainTest)
{
    if (a.Type() != b.Type()) {
        return false;
    }
    return a.Type() == NodeType::Meta ? PropertyListsMatch(a, b, chainTest) : PropertyScalarsEqual(a, b);
}

bool PropertyChainsEqual(const Z_Property& a, const Z_Property& b)
{
    return a == b;
}

bool PropertyChainsMatchUnordered(const Z_Property& a, const Z_Property& b)
{
    return a && b;
}

} // namespace

bool operator==(const Z_Property& a, const Z_Property& b)
{
    const Z_Property* left = &a;
    const Z_Property* right = &b;
    for (;;) {
        if (left->m_type == NodeType::Invalid || right->m_type == NodeType::Invalid ||
            left->m_name != right->m_name || !PropertySameValue(*left, *right, PropertyChainsEqual)) {
            return false;
        }
        if (left->m_next == nullptr || right->m_next == nullptr) {
            return left->m_next == right->m_next;
        }
        left = left->m_next;
        right = right->m_next;
    }
}

// Order-free: every property of a's chain needs a partner of the same name,
// type and value in b's chain, found as a depth-0 lookup would find it.
bool operator&&(const Z_Property& a, const Z_Property& b)
{
    if (a.m_type == NodeType::Invalid || b.m_type == NodeType::Invalid ||
        PropertyChainLength(&a) != PropertyChainLength(&b)) {
        return false;
    }
    for (const Z_Property* wanted = &a; wanted != nullptr; wanted = wanted->m_next) {
        const Z_Property* candidate = b.Property(wanted->m_name, 0);
        while (candidate != nullptr &&
               !PropertySameValue(*wanted, *candidate, PropertyChainsMatchUnordered)) {
            candidate =
                candidate->m_next != nullptr ? candidate->m_next->Property(wanted->m_name, 0) : nullptr;
        }
        if (candidate == nullptr) {
            return false;
        }
    }
    return true;
}

Z_String& Z_Property::AsTablePrivate(Z_String& out, const Z_String& prefix) const
{
    std::string rows;
    WritePropertyTableRows(rows, this, prefix.Data());
    out += Z_String(rows.c_str());
    return out;
}

namespace {

std::vector<Z_String> PropertyTableFields(const char* begin, const char* end)
{
    std::vector<Z_String> fields;
    for (const char* cursor = begin; cursor <= end;) {
        const char* tab =
            static_cast<const char*>(std::memchr(cursor, '\t', static_cast<size_t>(end - cursor)));
        const char* fieldEnd = tab != nullptr ? tab : end;
        if (fieldEnd > cursor) {
            // The whole length: one cut to 32 bits would keep the few
            // characters past the last 4 GB of a longer field.
            fields.push_back(Z_String::FromRange(cursor, fieldEnd));
            fields.back().Trim();
        }
        cursor = fieldEnd + 1;
    }
    return fields;
}

Z_String PropertyTablePath(const std::vector<Z_String>& fields, size_t count)
{
    Z_String path;
    for (size_t index = 0; index < count; ++index) {
        if (index > 0) {
            path += Z_String(".");
        }
        path += fields[index];
    }
    return path;
}

} // namespace

std::unique_ptr<Z_Property> Z_Property::FromCTable(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    Z_Property root(Z_String("top"));
    const char* cursor = text;
    for (;;) {
        while (*cursor == '#') {
            const char* lineEnd = std::strchr(cursor, '\n');
            cursor = lineEnd != nullptr ? lineEnd + 1 : cursor + std::strlen(cursor);
        }
        while (Z_NumberText::IsSpace(*cursor)) {
            ++cursor;
        }
        if (*cursor == '\0') {
            break;
        }
        const char* rowEnd = std::strchr(cursor, '\n');
        if (rowEnd == nullptr) {
            rowEnd = cursor + std::strlen(cursor);
        }
        const std::vector<Z_String> fields = PropertyTableFields(cursor, rowEnd);
        const size_t count = fields.size();
        AddRow(root, PropertyTablePath(fields, count >= 2 ? count - 2 : 0),
               count >= 2 ? fields[count - 2] : Z_String(), fields[count - 1]);
        cursor = *rowEnd == '\n' ? rowEnd + 1 : rowEnd;
    }
    std::unique_ptr<Z_Property> rows(root.m_value.children);
    root.m_value.children = nullptr;
    return rows;
}

void Z_Property::AddRow(Z_Property& root, const Z_String& path, const Z_String& name, const Z_String& value)
{
    auto row = std::make_unique<Z_Property>(name, Z_String());
    const char* text = value.Data();
    const char* end = text + value.Length();
    if (*text == '\'' || *text == '"') {
        if (!StringProperlyQuoted(value)) {
            throw Z_ErrorException(Z_String("Bad Property syntax: unmatched quotes\nToken ") + value,
                                   Z_Exception::PropertySyntaxError);
        }
        row->SetStringRange(text + 1, end - 1);
    } else {
        row->SetScalarFromText(text, end);
    }
    if (path.IsEmpty() && name.IsEmpty()) {
        root.AddProperty(value, Z_String());
        return;
    }
    Z_Property* reached = &root;
    const char* pathText = path.Data();
    const unsigned pathLength = path.Length();
    // The list level of the node reached, the root's children being at 0.
    // A prefix may be found at any depth, so rows that each name a short
    // path can still lead ever deeper; the tree is kept within the nesting
    // the bracket readers accept, as every later search and walk of it
    // recurses once per level. The refusal comes before the row adds
    // anything.
    int64_t level = -1;
    int64_t componentsLeft = path.IsEmpty() ? 0 : 1;
    for (unsigned index = 0; index < pathLength; ++index) {
        componentsLeft += pathText[index] == '.' ? 1 : 0;
    }
    // Each later component is looked up from the node reached, joined to
    // that node's own name. The whole prefix would start with the names of
    // its ancestors, which no search from the node meets: from the third
    // component on, every row would begin lists of its own.
    unsigned searchStart = 0;
    for (unsigned componentStart = 0; !path.IsEmpty() && componentStart <= pathLength;) {
        const char* dot = std::strchr(pathText + componentStart, '.');
        const unsigned componentEnd = dot != nullptr ? static_cast<unsigned>(dot - pathText) : pathLength;
        Z_PropertySearch search(Z_String(pathText + searchStart, componentEnd - searchStart), true,
                                Z_PropertyType::Invalid);
        Z_Property* found = const_cast<Z_Property*>(search.Find(*reached, -1));
        if (found != nullptr) {
            level += search.FoundLevel();
        } else {
            // Every component from here on is added, and the value below
            // the last one.
            if (level + componentsLeft + 1 > MaxNestingDepth) {
                ThrowTableTooDeep();
            }
            found = reached->AddProperty(Z_String(pathText + componentStart, componentEnd - componentStart));
            ++level;
        }
        --componentsLeft;
        reached = found;
        searchStart = componentStart;
        componentStart = componentEnd + 1;
    }
    reached->RequireMeta(AddingNeedsMeta);
    if (level + 1 > MaxNestingDepth) {
        ThrowTableTooDeep();
    }
    reached->AppendChild(row.release());
}
