#pragma once

#include "Z_String.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// A tree of named, typed values with a bracketed text form:
//   [name=value]  where value is a scalar, or a list of properties.
// A node owns its value (for a list, the first child) and every sibling that
// follows it, so the first node of a chain owns the chain.
class Z_Property
{
public:
    enum class Z_PropertyType : int32_t
    {
        Invalid = 0,
        Meta = 1,
        String = 2,
        Integer = 3,
        Real = 4
    };

    // The readers take outside input: lists nested deeper than this are a
    // syntax error rather than a risk to the stack.
    static constexpr int32_t MaxNestingDepth = 256;

    Z_Property();
    explicit Z_Property(const Z_String& name);
    Z_Property(const Z_String& name, double value);
    Z_Property(const Z_String& name, int32_t value);
    Z_Property(const Z_String& name, const Z_String& value);
    Z_Property(size_t size, const char* text);
    explicit Z_Property(std::istream& in);
    Z_Property(const Z_Property& other);
    Z_Property& operator=(const Z_Property& other);
    virtual ~Z_Property();
    Z_Property& Clear();

    // Reading and writing the bracket text.
    static std::unique_ptr<Z_Property> FromCStringPrivate(const char* text, const char** end);
    static std::unique_ptr<Z_Property> FromText(const char* text);
    // As FromText, for a text that must be whole: one that ends with lists
    // left open (a file or a request cut short) raises the reader's syntax
    // error instead of reading as if they were closed there.
    static std::unique_ptr<Z_Property> FromWholeText(const char* text);
    // For a stream that must be whole and gave a tree, read again from its
    // text: raises the stream reader's syntax error when the text ends with
    // lists left open, which that reader closes at the end.
    static void RefuseListsLeftOpen(const std::string& text);
    friend std::ostream& operator<<(std::ostream& out, const Z_Property& property);
    Z_String& AsString(Z_String& out) const;
    size_t AsCString(char* buffer, size_t size, bool hex) const;
    size_t MaxSizeOfStringRep() const;
    size_t MaxSizeNoSibling() const;
    Z_Property& SetIndent(int32_t depth);
    Z_Property& ClearIndent();
    static bool StringProperlyQuoted(const Z_String& text);

    // The node itself.
    const Z_String& Name() const { return m_name; }
    const Z_Property* Next() const { return m_next; }
    Z_Property* Next() { return m_next; }
    Z_PropertyType Type() const { return m_type; }
    const Z_Property* Children(const Z_Property** next = nullptr) const;
    Z_Property* Children(const Z_Property** next = nullptr);
    const Z_String* StringValue(const Z_Property** next = nullptr) const;
    const int32_t* IntegerValue(const Z_Property** next = nullptr) const;

    // Lookup by dotted path; a depth of -1 searches every level.
    const Z_Property* Property(const Z_String& path, int32_t depth) const;
    Z_Property* Property(const Z_String& path, int32_t depth);
    const Z_Property* MetaProperty(const Z_String& path, int32_t depth) const;
    Z_Property* MetaProperty(const Z_String& path, int32_t depth);
    const void* Value(const Z_String& path, Z_PropertyType type, int32_t depth,
                      const Z_Property** next = nullptr) const;
    const Z_Property* FindMeta(const Z_String& path, const Z_Property** next = nullptr) const;
    const Z_String* FindString(const Z_String& path, const Z_Property** next = nullptr) const;
    const int32_t* FindInteger(const Z_String& path, const Z_Property** next = nullptr) const;
    const Z_Property* MetaChild(const Z_String& path, int32_t depth, const Z_Property** next = nullptr) const;
    const Z_String* StringChild(const Z_String& path, int32_t depth, const Z_Property** next = nullptr) const;
    const double* RealChild(const Z_String& path, int32_t depth, const Z_Property** next = nullptr) const;

    // Values with conversion.
    double ValueAsReal(const Z_Property** next = nullptr) const;
    int32_t ValueAsInteger(const Z_Property** next = nullptr) const;
    Z_String ValueAsString(const Z_Property** next = nullptr) const;
    double ValueAsReal(double fallback, const Z_String& path, int32_t depth,
                       const Z_Property** next = nullptr) const;
    double ValueAsReal(double fallback, const Z_String& path, const Z_Property** next = nullptr) const;
    int32_t ValueAsInteger(int32_t fallback, const Z_String& path, int32_t depth,
                           const Z_Property** next = nullptr) const;
    int32_t ValueAsInteger(int32_t fallback, const Z_String& path, const Z_Property** next = nullptr) const;
    Z_String ValueAsString(const Z_String& fallback, const Z_String& path, int32_t depth,
                           const Z_Property** next = nullptr) const;
    Z_String ValueAsString(const Z_String& fallback, const Z_String& path,
                           const Z_Property** next = nullptr) const;
    bool ValueAsBool(const Z_String& path, bool fallback) const;

    // Editing.
    Z_Property* AddProperty(const Z_String& name);
    Z_Property* AddProperty(const Z_String& name, double value);
    Z_Property* AddProperty(const Z_String& name, int32_t value);
    Z_Property* AddProperty(const Z_String& name, const Z_String& value);
    Z_Property* AddProperty(const Z_Property& property);
    // As AddProperty, for lists built in one go: the new child goes behind
    // last, a child of this property that the previous append returned,
    // without a walk over all the children before it (which makes a list of
    // n children cost n * n / 2 steps). A null last appends as AddProperty.
    Z_Property* AddPropertyAfter(Z_Property* last, const Z_String& name);
    Z_Property* AddPropertyAfter(Z_Property* last, const Z_Property& property);
    Z_Property& ReplaceValue(double value);
    Z_Property& ReplaceValue(int32_t value);
    Z_Property& ReplaceValue(const Z_String& value);
    Z_Property& ReplaceValue(const Z_String& path, double value);
    Z_Property& ReplaceValue(const Z_String& path, int32_t value);
    Z_Property& ReplaceValue(const Z_String& path, const Z_String& value);
    Z_Property& DeleteValue();
    Z_Property& DeleteProperty(const Z_String& name);
    Z_Property& DeleteProperty(Z_Property** child, Z_Property** next);
    static void ExtractProperty(Z_Property** head, Z_Property** node);

    // The tab-separated table form.
    static std::unique_ptr<Z_Property> FromCTable(const char* text);
    static void AddRow(Z_Property& root, const Z_String& path, const Z_String& name, const Z_String& value);
    Z_String& AsTablePrivate(Z_String& out, const Z_String& prefix) const;

private:
    friend class Z_PropertyTextReader;
    friend class Z_PropertyStreamReader;
    friend class Z_PropertyWriter;
    friend bool operator==(const Z_Property& a, const Z_Property& b);
    friend bool operator&&(const Z_Property& a, const Z_Property& b);

    union Payload
    {
        Payload() : children(nullptr) {}
        ~Payload() {}
        Z_Property* children;
        int32_t integer;
        double real;
        Z_String text;
    };

    void SetString(const Z_String& text);
    void SetStringRange(const char* begin, const char* end);
    void SetScalarFromText(const char* begin, const char* end);
    void SetChildren(Z_Property* children);
    void DestroyPayload();
    void TakeOver(Z_Property& other);
    void RequireMeta(const char* operation) const;
    void AppendChild(Z_Property* child);
    void AppendChildAfter(Z_Property* last, Z_Property* child);
    const Z_Property* FindTyped(const char* path, Z_PropertyType type, int32_t depth) const;
    const Z_Property* FindWithDefault(const Z_String& path, int32_t depth, const Z_Property** next) const;
    static std::unique_ptr<Z_Property> CopyChain(const Z_Property& first, int32_t depth);
    // Hangs a node at the end of a chain under construction; returns the node.
    static Z_Property* AppendToChain(std::unique_ptr<Z_Property>& head, Z_Property*& tail,
                                     std::unique_ptr<Z_Property> node);

    Z_String m_name;
    int32_t m_indent;
    Z_PropertyType m_type;
    Payload m_value;
    Z_Property* m_next;
};

bool operator==(const Z_Property& a, const Z_Property& b);
bool operator&&(const Z_Property& a, const Z_Property& b);
