#include "CommaLocale.h"
#include "FailingAllocationsScope.h"
#include "MissingTool.h"
#include "Z_ErrorException.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using TextPropertyType = Z_Property::Z_PropertyType;

std::string WrittenProperty(const Z_Property& property)
{
    Z_String text;
    return property.AsString(text).Data();
}

std::unique_ptr<Z_Property> ParsedProperty(const std::string& text)
{
    return Z_Property::FromCStringPrivate(text.c_str(), nullptr);
}

std::string MemorySyntaxMessage(const std::string& text)
{
    try {
        ParsedProperty(text);
    } catch (const Z_ErrorException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertySyntaxError);
        return error.ErrorMessage().Data();
    }
    return "no error";
}

std::string StreamSyntaxMessage(const std::string& text)
{
    std::istringstream in(text);
    try {
        Z_Property property(in);
    } catch (const Z_ErrorException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertySyntaxError);
        return error.ErrorMessage().Data();
    }
    return "no error";
}

struct ScalarCase
{
    const char* text;
    TextPropertyType type;
    const char* written;
};

TEST(Z_PropertyTextTest, ScalarsAreTypedByTheirText)
{
    const ScalarCase cases[] = {
        {"[n=5]", TextPropertyType::Integer, "[n=5]"},
        {"[n=-5]", TextPropertyType::Integer, "[n=-5]"},
        {"[n=0x10]", TextPropertyType::Integer, "[n=16]"},
        {"[n=0X1f]", TextPropertyType::Integer, "[n=31]"},
        {"[n=017]", TextPropertyType::Integer, "[n=15]"},
        {"[n=-0x1]", TextPropertyType::Integer, "[n=-1]"},
        {"[n=4294967295]", TextPropertyType::Integer, "[n=-1]"},
        {"[n=4294967296]", TextPropertyType::Integer, "[n=-1]"},
        {"[n=123456789012345678901234567890]", TextPropertyType::Integer, "[n=-1]"},
        {"[n=5.]", TextPropertyType::Real, "[n=5.]"},
        {"[n=5e0]", TextPropertyType::Real, "[n=5.]"},
        {"[n=1.0e6]", TextPropertyType::Real, "[n=1000000.]"},
        {"[n=1e-3]", TextPropertyType::Real, "[n=0.001]"},
        {"[n=1e+020]", TextPropertyType::Real, "[n=1e+20]"},
        {"[n= 5 V ]", TextPropertyType::String, "[n=\"5 V\"]"},
        {"[n='5']", TextPropertyType::String, "[n=\"5\"]"},
        {"[n=\"enabled\"]", TextPropertyType::String, "[n=\"enabled\"]"},
        {"[n='enabled']", TextPropertyType::String, "[n=\"enabled\"]"},
        {"[n=Tb for AutoSetup]", TextPropertyType::String, "[n=\"Tb for AutoSetup\"]"},
        {"[n=12abc]", TextPropertyType::String, "[n=\"12abc\"]"},
        {"[n=\"\"]", TextPropertyType::String, "[n=\"\"]"},
        {"[n=x\\]y]", TextPropertyType::String, "[n=\"x\\]y\"]"},
        {"[n=a[b]", TextPropertyType::String, "[n=\"a\\[b\"]"},
        {"[n=a\\b]", TextPropertyType::String, "[n=\"a\\b\"]"},
        {"[n=]", TextPropertyType::Meta, "[n=]"},
        {"[n= ]", TextPropertyType::Meta, "[n=]"},
    };
    for (const ScalarCase& c : cases) {
        const std::unique_ptr<Z_Property> property = ParsedProperty(c.text);
        ASSERT_NE(property, nullptr) << c.text;
        EXPECT_EQ(property->Type(), c.type) << c.text;
        EXPECT_EQ(WrittenProperty(*property), c.written) << c.text;
    }
}

TEST(Z_PropertyTextTest, EscapedBracketsAndQuotesReadBackAsWritten)
{
    const char* values[] = {"x]y", "a\\]b", "[", "\\", "say \"hi\"", "'abc", "x\\", " padded ", "a\\\\]"};
    for (const char* value : values) {
        const Z_Property original(Z_String("s"), Z_String(value));
        const std::unique_ptr<Z_Property> read = ParsedProperty(WrittenProperty(original));
        ASSERT_NE(read, nullptr) << value;
        ASSERT_EQ(read->Type(), TextPropertyType::String) << value;
        EXPECT_STREQ(read->StringValue()->Data(), value);
    }
    const std::unique_ptr<Z_Property> quoted =
        ParsedProperty(WrittenProperty(Z_Property(Z_String("s"), Z_String("'abc'"))));
    EXPECT_EQ(WrittenProperty(Z_Property(Z_String("s"), Z_String("'abc'"))), "[s=\"abc\"]");
    EXPECT_STREQ(quoted->StringValue()->Data(), "abc");
}

TEST(Z_PropertyTextTest, ChainsListsAndTheTextAroundThem)
{
    const char* text = "[attrType='double'][prefix='none'][rangeType='ranges'][count=1]"
                       "[1=[min=1.0e-10][max=1.0][step=1.0e-10]]";
    const std::unique_ptr<Z_Property> chain = ParsedProperty(text);
    std::vector<std::string> names;
    for (const Z_Property* node = chain.get(); node != nullptr; node = node->Next()) {
        names.push_back(node->Name().Data());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"attrType", "prefix", "rangeType", "count", "1"}));
    const Z_Property* list = chain->Property("1", 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(WrittenProperty(*list->Children()), "[min=1e-10]\n[max=1.]\n[step=1e-10]");

    const std::unique_ptr<Z_Property> junk = ParsedProperty("junk [a=1] more\n [b=2]");
    EXPECT_EQ(WrittenProperty(*junk), "[a=1]\n[b=2]");
    EXPECT_EQ(ParsedProperty("no property here"), nullptr);
    EXPECT_EQ(ParsedProperty(""), nullptr);
    EXPECT_EQ(Z_Property::FromText(nullptr), nullptr);
    const std::unique_ptr<Z_Property> fromText = Z_Property::FromText("[a=1][b='x']");
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(WrittenProperty(*fromText), "[a=1]\n[b=\"x\"]");
    EXPECT_EQ(WrittenProperty(*ParsedProperty("[ spaced name =1]")), "[spaced name=1]");
    EXPECT_EQ(WrittenProperty(*ParsedProperty("[a=[b=1]")), "[a=\n [b=1]]");
}

TEST(Z_PropertyTextTest, TopLevelClosingBracketStopsReadingAndReportsWhere)
{
    const char* text = "[a=1]] [b=2]";
    const char* end = nullptr;
    const std::unique_ptr<Z_Property> chain = Z_Property::FromCStringPrivate(text, &end);
    EXPECT_EQ(WrittenProperty(*chain), "[a=1]");
    EXPECT_EQ(end, text + 6);
    const char* whole = "[a=1] tail";
    Z_Property::FromCStringPrivate(whole, &end);
    EXPECT_EQ(end, whole + std::strlen(whole));
}

// A text that must be whole (a file, a request) is refused when it ends
// with lists left open, which the plain reading closes at the end.
TEST(Z_PropertyTextTest, AWholeTextEndsWithItsListsClosed)
{
    const char* const whole[] = {"[a=1][b=[c=2][d=[e='x']]]", "[a=1]] [b=[c=2", "junk [a=1] tail"};
    for (const char* text : whole) {
        const std::unique_ptr<Z_Property> read = Z_Property::FromWholeText(text);
        ASSERT_NE(read, nullptr) << text;
        EXPECT_EQ(WrittenProperty(*read), WrittenProperty(*Z_Property::FromText(text))) << text;
    }
    const char* const cut[] = {"[a=1][b=[c=2]", "[a=[b=[c=1]]", "[a=1][b=[c=2][d=[e='x']]"};
    for (const char* text : cut) {
        EXPECT_NE(Z_Property::FromText(text), nullptr) << text;
        EXPECT_THROW(Z_Property::FromWholeText(text), Z_ErrorException) << text;
    }
    EXPECT_EQ(Z_Property::FromWholeText(nullptr), nullptr);
    EXPECT_EQ(Z_Property::FromWholeText("no property here"), nullptr);
}

TEST(Z_PropertyTextTest, MemorySyntaxErrorsGiveTheirPosition)
{
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"]", "Bad Property syntax: unmatched ']'\nPosition 1 Last characters: ...]"},
        {"[a[=1]", "Bad Property syntax: '[' found before '='\nPosition 3 Last characters: ...[a[=1]"},
        {"[ab]", "Bad Property file syntax: '=' not found\nPosition 4 Last characters: ...[ab]"},
        {"[a=[]]", "Bad Property file syntax: '=' not found\nPosition 2 Last characters: ...[]]"},
        {"[a='x]", "Bad Property syntax: unmatched quotes\nPosition 6 Last characters: ...[a='x]"},
        {"[a=\"]", "Bad Property syntax: unmatched quotes\nPosition 5 Last characters: ...[a=\"]"},
        {"[outer=[b=1][c[=2]]",
         "Bad Property syntax: '[' found before '='\nPosition 8 Last characters: ...[b=1][c[=2"},
        {"[a=[b=1]]  [x[=3]",
         "Bad Property syntax: '[' found before '='\nPosition 5 Last characters: ...  [x[=3]"},
        {"[a=1][bbbbbbbbbbbbbbb]",
         "Bad Property file syntax: '=' not found\nPosition 22 Last characters: ...bbbbbbbbb]"},
        {"[a=1", "Bad Property syntax: unexpected EOS"},
        {"[a=", "Bad Property syntax: unexpected EOS"},
        {"[a=  ", "Bad Property syntax: unexpected EOS"},
        {"[abc", "Bad Property syntax: unexpected EOS"},
        {"[a=x\\]", "Bad Property syntax: unexpected EOS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemorySyntaxMessage(c.text), c.message) << c.text;
    }
}

TEST(Z_PropertyTextTest, ConstructorFromSizeAndText)
{
    const char* text = "[a=1][b=2]";
    const size_t length = std::strlen(text);
    const Z_Property property(length + 1, text);
    EXPECT_EQ(WrittenProperty(property), "[a=1]\n[b=2]");
    const Z_Property empty(5, "none");
    EXPECT_EQ(empty.Type(), TextPropertyType::Invalid);
    EXPECT_TRUE(empty.Name().IsEmpty());
    const struct
    {
        size_t size;
        const char* text;
        const char* message;
    } refused[] = {{0, text, "No input string"},
                   {10, nullptr, "No input string"},
                   {length, text, "Input string too long"}};
    for (const auto& c : refused) {
        try {
            Z_Property property(c.size, c.text);
            ADD_FAILURE() << c.message;
        } catch (const Z_ErrorException& error) {
            EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyInputText);
            EXPECT_STREQ(error.ErrorMessage().Data(), c.message);
        }
    }
}

TEST(Z_PropertyTextTest, StreamReading)
{
    std::istringstream in("header text\n[a=1]\n[list=\n [x='y']\n [z=2.5]]\n] rest");
    const Z_Property property(in);
    EXPECT_EQ(WrittenProperty(property), "[a=1]\n[list=\n [x=\"y\"]\n [z=2.5]]");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " rest");

    std::istringstream noBracket("nothing here");
    EXPECT_EQ(Z_Property(noBracket).Type(), TextPropertyType::Invalid);

    std::istringstream twoTrees("[a=1]][b=2]");
    const Z_Property first(twoTrees);
    const Z_Property second(twoTrees);
    EXPECT_EQ(WrittenProperty(first), "[a=1]");
    EXPECT_EQ(WrittenProperty(second), "[b=2]");
}

TEST(Z_PropertyTextTest, StreamSyntaxErrorsGiveLineAndColumn)
{
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {"[a=1]\n[b=2]\n[c[=3]",
         "Bad Property file syntax: '[' found before '='\nLine 3 Column 3 Last characters: ...]\n[b=2]\n[c"},
        {"  ]", "Bad Property file syntax: unmatched ']'\nLine 1 Column 3 Last characters: ...  "},
        {"\n[ab]", "Bad Property file syntax: '=' not found\nLine 2 Column 4 Last characters: ...\n[ab"},
        {"[a='x]", "Bad Property file syntax: unmatched quotes\nLine 1 Column 6 Last characters: ...[a='x"},
        {"[a=1", "Bad Property file syntax: unexpected EOF"},
        {"[a", "Bad Property file syntax: unexpected EOF"},
        {"[a=", "Bad Property file syntax: unexpected EOF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamSyntaxMessage(c.text), c.message) << c.text;
    }
}

// Reads like a pipe: its characters come once and it cannot seek.
class PipeLikeBuffer : public std::stringbuf
{
public:
    explicit PipeLikeBuffer(const std::string& text) : std::stringbuf(text, std::ios_base::in) {}

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

// The reading begins after the skipped characters. A stream that can seek
// back counts line, column and the characters before the fault from its
// start and is left after the fault; a pipe counts from where reading began.
TEST(Z_PropertyTextTest, StreamErrorsCountFromTheStreamStartWhenItCanSeekBack)
{
    const struct
    {
        std::string text;
        size_t skipped;
        std::string fromStreamStart;
        std::string fromReadStart;
        std::string rest;
    } cases[] = {
        {"first line\nsecond [a=1]\n [b[c=1]]", 18, "Line 3 Column 4 Last characters: ... [a=1]\n [b",
         "Line 2 Column 4 Last characters: ...[a=1]\n [b", "c=1]]"},
        {"ab[c[d=1]]", 2, "Line 1 Column 5 Last characters: ...ab[c",
         "Line 1 Column 3 Last characters: ...[c", "d=1]]"},
    };
    const std::string header = "Bad Property file syntax: '[' found before '='\n";
    for (const auto& c : cases) {
        std::istringstream seekable(c.text);
        PipeLikeBuffer pipeBuffer(c.text);
        std::istream pipe(&pipeBuffer);
        for (std::istream* in : {static_cast<std::istream*>(&seekable), &pipe}) {
            in->ignore(static_cast<std::streamsize>(c.skipped));
            std::string message = "no error";
            try {
                const Z_Property property(*in);
            } catch (const Z_ErrorException& error) {
                message = error.ErrorMessage().Data();
            }
            EXPECT_EQ(message, header + (in == &seekable ? c.fromStreamStart : c.fromReadStart)) << c.text;
            std::string rest;
            std::getline(*in, rest);
            EXPECT_EQ(rest, c.rest) << c.text;
        }
    }
}

TEST(Z_PropertyTextTest, WriterLayout)
{
    Z_Property options(Z_String("options"));
    options.AddProperty(Z_String("a"), int32_t{1});
    options.AddProperty(Z_String("b"), Z_String("x"));
    EXPECT_EQ(WrittenProperty(options), "[options=\n [a=1]\n [b=\"x\"]]");

    Z_Property root(Z_String("root"));
    root.AddProperty(Z_String("empty"));
    root.AddProperty(Z_String("inner"))->AddProperty(Z_String("deep"))->AddProperty(Z_String("r"), 0.1);
    root.AddProperty(Z_String("s"), Z_String(""));
    EXPECT_EQ(WrittenProperty(root), "[root=\n [empty=]\n [inner=\n  [deep=\n   [r=0.1]]]\n [s=\"\"]]");

    std::ostringstream out;
    out << root;
    EXPECT_EQ(out.str(), WrittenProperty(root));
    root.SetIndent(2);
    EXPECT_EQ(WrittenProperty(*root.Children()), "[empty=]\n[inner=\n [deep=\n  [r=0.1]]]\n[s=\"\"]");
    EXPECT_EQ(WrittenProperty(root).substr(0, 9), "  [root=\n");
    root.ClearIndent();
    EXPECT_EQ(WrittenProperty(root), out.str());
    root.SetIndent(1);
    EXPECT_EQ(WrittenProperty(root).substr(0, 10), " [root=\n  ");
    root.ClearIndent();

    const Z_Property invalid;
    EXPECT_EQ(WrittenProperty(invalid), "[=");
}

TEST(Z_PropertyTextTest, RealsAreWrittenSoTheyReadBackAsReals)
{
    const struct
    {
        double value;
        const char* written;
    } cases[] = {
        {0.1, "[r=0.1]"},   {3.0, "[r=3.]"}, {1e20, "[r=1e+20]"},    {1.0 / 3.0, "[r=0.333333333333333]"},
        {-2.5, "[r=-2.5]"}, {0.0, "[r=0.]"}, {INFINITY, "[r=inf.]"}, {1e-300, "[r=1e-300]"},
    };
    for (const auto& c : cases) {
        const Z_Property real(Z_String("r"), c.value);
        EXPECT_EQ(WrittenProperty(real), c.written);
        const std::unique_ptr<Z_Property> read = ParsedProperty(c.written);
        EXPECT_EQ(read->Type(), std::isfinite(c.value) ? TextPropertyType::Real : TextPropertyType::String)
            << c.written;
    }
}

// A property file written in one locale reads the same in another: a program
// on a German or French machine has set a decimal comma, which must neither
// turn the reals that the C library reads (a '+' sign, hexadecimal, out of
// range) into strings nor make "1,5" a real.
TEST(Z_PropertyTextTest, RealsReadAndConvertAlikeInACommaLocale)
{
    const ScalarCase cases[] = {
        {"[n=+1.5]", TextPropertyType::Real, "[n=1.5]"},
        {"[n=-1.5]", TextPropertyType::Real, "[n=-1.5]"},
        {"[n=+2.5e-3]", TextPropertyType::Real, "[n=0.0025]"},
        {"[n=0x1.8p1]", TextPropertyType::Real, "[n=3.]"},
        {"[n=1.5e400]", TextPropertyType::Real, "[n=inf.]"},
        {"[n=+1,5]", TextPropertyType::String, "[n=\"+1,5\"]"},
        {"[n=1,5]", TextPropertyType::String, "[n=\"1,5\"]"},
    };
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    for (const ScalarCase& c : cases) {
        const std::unique_ptr<Z_Property> property = ParsedProperty(c.text);
        ASSERT_NE(property, nullptr) << c.text;
        EXPECT_EQ(property->Type(), c.type) << c.text;
        EXPECT_EQ(WrittenProperty(*property), c.written) << c.text;
    }
    const Z_Property real(Z_String("r"), 1.5);
    EXPECT_STREQ(real.ValueAsString().Data(), "1.500000000000000e+00");
    EXPECT_EQ(real.ValueAsString().AsDouble(), 1.5);
}

TEST(Z_PropertyTextTest, IntegersInHexadecimal)
{
    Z_Property chain(Z_String("list"));
    chain.AddProperty(Z_String("zero"), int32_t{0});
    chain.AddProperty(Z_String("minus"), int32_t{-1});
    chain.AddProperty(Z_String("big"), int32_t{255});
    std::ostringstream out;
    out << std::hex << chain;
    EXPECT_EQ(out.str(), "[list=\n [zero=0x0]\n [minus=0xffffffff]\n [big=0xff]]");
    std::vector<char> buffer(chain.MaxSizeOfStringRep());
    ASSERT_EQ(chain.AsCString(buffer.data(), buffer.size(), true), 0u);
    EXPECT_STREQ(buffer.data(), "[list=\n [zero=0]\n [minus=0xffffffff]\n [big=0xff]]");
    const std::unique_ptr<Z_Property> read = ParsedProperty(buffer.data());
    EXPECT_EQ(read->ValueAsInteger(0, Z_String("minus")), -1);
}

TEST(Z_PropertyTextTest, WriteReadWriteIsStable)
{
    const char* text = "[config=[name='Digitizer 1'][serial=0x1A2B][gain=0.125][offsets=[ch1=-0.5][ch2=1e-7]]"
                       "[flags=][note=brackets \\[ok\\] here]][second=2]";
    const std::unique_ptr<Z_Property> first = ParsedProperty(text);
    const std::string once = WrittenProperty(*first);
    const std::unique_ptr<Z_Property> second = ParsedProperty(once);
    EXPECT_EQ(WrittenProperty(*second), once);
    EXPECT_TRUE(*first == *second);
}

TEST(Z_PropertyTextTest, CStringBufferAndSizeBounds)
{
    const std::unique_ptr<Z_Property> chain = ParsedProperty("[a=[b='x\\]y'][c=5]][d=2.5][e=]");
    const std::string text = WrittenProperty(*chain);
    const size_t bound = chain->MaxSizeOfStringRep();
    EXPECT_GE(bound, text.size() + 1);

    std::vector<char> small(text.size(), 'z');
    EXPECT_EQ(chain->AsCString(small.data(), small.size(), false), bound);
    EXPECT_EQ(std::memchr(small.data(), '\0', small.size()) != nullptr, true);
    std::vector<char> enough(bound);
    EXPECT_EQ(chain->AsCString(enough.data(), enough.size(), false), 0u);
    EXPECT_EQ(std::string(enough.data()), text);
    EXPECT_EQ(chain->AsCString(nullptr, 0, false), bound);
    char single = 'z';
    EXPECT_EQ(chain->AsCString(&single, 1, false), bound);
    EXPECT_EQ(single, '\0');

    // [e=] alone: depth 0, name 1, 4, meta 1.
    EXPECT_EQ(chain->Property("e", 0)->MaxSizeNoSibling(), 6u);
    // [d=2.5] followed by [e=]: 1 + 4 + 32, then 1 and the sibling's 6.
    EXPECT_EQ(chain->Property("d", 0)->MaxSizeOfStringRep(), 44u);
    EXPECT_EQ(chain->Property("d", 0)->MaxSizeNoSibling(), 37u);
}

// A text of strings only needs no more than its own length and the
// terminator; a buffer one byte short is refused. The text ends at its
// terminator, whatever the rest of the buffer held.
TEST(Z_PropertyTextTest, CStringBufferOfExactlyTheTextFits)
{
    const std::unique_ptr<Z_Property> chain = ParsedProperty("[l=[a='x']][s='\\]ab\\[']");
    const std::string text = WrittenProperty(*chain);
    ASSERT_EQ(text, "[l=\n [a=\"x\"]]\n[s=\"\\]ab\\[\"]");
    std::vector<char> exact(text.size() + 1, 'z');
    EXPECT_EQ(chain->AsCString(exact.data(), exact.size(), false), 0u);
    EXPECT_EQ(std::string(exact.data()), text);
    std::vector<char> shorter(text.size(), 'z');
    EXPECT_EQ(chain->AsCString(shorter.data(), shorter.size(), false), chain->MaxSizeOfStringRep());
    std::vector<char> larger(text.size() + 40, 'z');
    EXPECT_EQ(chain->AsCString(larger.data(), larger.size(), false), 0u);
    EXPECT_EQ(std::string(larger.data()), text);

    // [s="\]ab\["] alone: depth 0, name 1, 4, the string 4, 2 marks and
    // 2 brackets.
    EXPECT_EQ(chain->Next()->MaxSizeNoSibling(), 13u);
    // A properly quoted string is written between its own marks: no 2 added.
    EXPECT_EQ(Z_Property(Z_String("q"), Z_String("'abc'")).MaxSizeNoSibling(), 10u);
    // An invalid property: the name, 4 and the byte the writer asks for
    // before a property whatever its value; a buffer of that size takes it.
    const Z_Property invalid;
    EXPECT_EQ(invalid.MaxSizeNoSibling(), 5u);
    std::vector<char> sized(invalid.MaxSizeOfStringRep(), 'z');
    EXPECT_EQ(invalid.AsCString(sized.data(), sized.size(), false), 0u);
    EXPECT_EQ(std::string(sized.data()), WrittenProperty(invalid));
}

TEST(Z_PropertyTextTest, CopiesKeepRealsExactAndTheOtherEffectsOfCopying)
{
    Z_Property source(Z_String(" top "));
    source.AddProperty(Z_String("third"), 1.0 / 3.0);
    source.AddProperty(Z_String("quoted"), Z_String("'abc'"));
    source.AddProperty(Z_String("plain"), Z_String("x]y 'z'"));
    source.AddProperty(Z_String("  padded  "), int32_t{7});
    source.AddProperty(Z_String("nan"), std::nan(""));
    source.AddProperty(Z_String("list"))->AddProperty(Z_String("tiny"), 0.1 + 0.2);

    const Z_Property copy(source);
    EXPECT_STREQ(copy.Name().Data(), " top ");
    EXPECT_EQ(*copy.RealChild("third", 1), 1.0 / 3.0);
    EXPECT_STREQ(copy.StringChild("quoted", 1)->Data(), "abc");
    ASSERT_NE(copy.StringChild("plain", 1), nullptr);
    EXPECT_STREQ(copy.StringChild("plain", 1)->Data(), "x]y 'z'");
    EXPECT_EQ(copy.ValueAsInteger(0, Z_String("padded")), 7);
    EXPECT_TRUE(std::isnan(*copy.RealChild("nan", 1)));
    EXPECT_EQ(*copy.RealChild("list.tiny", 2), 0.1 + 0.2);

    Z_Property assigned(Z_String("old"), int32_t{1});
    assigned = source;
    EXPECT_EQ(WrittenProperty(assigned), WrittenProperty(copy));
    Z_Property& same = assigned;
    assigned = same;
    EXPECT_EQ(WrittenProperty(assigned), WrittenProperty(copy));
    assigned = *assigned.MetaProperty("list", 1);
    EXPECT_EQ(WrittenProperty(assigned), "[list=\n [tiny=0.3]]");
}

TEST(Z_PropertyTextTest, CopyingAnInvalidPropertyIsRefused)
{
    Z_Property holder(Z_String("holder"));
    holder.AddProperty(Z_String("a"), int32_t{1});
    Z_Property* broken = holder.AddProperty(Z_String("b"), int32_t{2});
    broken->Clear();
    const Z_Property invalid;
    const std::string before = WrittenProperty(holder);
    Z_Property target(Z_String("target"), int32_t{5});
    for (const Z_Property* source : {&invalid, static_cast<const Z_Property*>(&holder)}) {
        EXPECT_THROW(Z_Property copy(*source), Z_ErrorException);
        EXPECT_THROW(target = *source, Z_ErrorException);
    }
    EXPECT_EQ(WrittenProperty(target), "[target=5]");
    EXPECT_EQ(WrittenProperty(holder), before);
}

TEST(Z_PropertyTextTest, ProperlyQuotedNeedsTwoEqualMarksAtBothEnds)
{
    const struct
    {
        const char* text;
        bool quoted;
    } cases[] = {
        {"''", true},    {"\"\"", true},  {"'a'", true}, {"\"a b\"", true}, {"'", false},    {"\"", false},
        {"'a\"", false}, {"\"a'", false}, {"a'", false}, {"", false},       {"x'a'", false}, {"'a'x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Z_Property::StringProperlyQuoted(Z_String(c.text)), c.quoted) << c.text;
    }
    // Two marks alone are an empty text between them.
    const Z_Property marks(Z_String("m"), Z_String("''"));
    EXPECT_EQ(WrittenProperty(marks), "[m=\"\"]");
}

TEST(Z_PropertyTextTest, ClearEmptiesValueAndSiblingsButKeepsTheName)
{
    const std::string longText(40, 'w');
    std::unique_ptr<Z_Property> chain =
        ParsedProperty("[m=[a=1][b='" + longText + "']][s='" + longText + "'][i=3]");
    chain->Clear();
    EXPECT_EQ(chain->Type(), TextPropertyType::Invalid);
    EXPECT_STREQ(chain->Name().Data(), "m");
    EXPECT_EQ(chain->Next(), nullptr);
    EXPECT_EQ(chain->Children(), nullptr);

    Z_Property text(Z_String("t"), Z_String(longText.c_str()));
    text.Clear();
    EXPECT_EQ(text.Type(), TextPropertyType::Invalid);
}

// Scalars at the top of a copy: the copy holds its own value.
TEST(Z_PropertyTextTest, CopiesOfScalarProperties)
{
    const std::string longText(40, 'c');
    const Z_Property text(Z_String("t"), Z_String(longText.c_str()));
    const Z_Property copy(text);
    ASSERT_NE(copy.StringValue(), nullptr);
    EXPECT_EQ(std::string(copy.StringValue()->Data()), longText);
    Z_Property assigned(Z_String("old"), 1.5);
    assigned = text;
    ASSERT_NE(assigned.StringValue(), nullptr);
    EXPECT_EQ(std::string(assigned.StringValue()->Data()), longText);
    assigned = Z_Property(Z_String("r"), 2.5);
    EXPECT_EQ(assigned.ValueAsReal(), 2.5);
    EXPECT_STREQ(assigned.Name().Data(), "r");
}

// A copy that runs out of memory at any allocation throws and leaves the
// source as it was; the nodes it made are freed whole, a string node whose
// text could not be copied among them.
TEST(Z_PropertyTextTest, ACopyThatRunsOutOfMemoryThrowsAndFreesWhatItMade)
{
    const std::string longText(40, 'c');
    Z_Property list(Z_String("list"));
    list.AddProperty("text", Z_String(longText.c_str()));
    list.AddProperty("n", int32_t{1});
    const std::string written = WrittenProperty(list);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { const Z_Property copy(list); }, [&](long) { EXPECT_EQ(WrittenProperty(list), written); });
    EXPECT_GT(failures, 0);
}

TEST(Z_PropertyTextTest, CopiesBringTheFollowingSiblings)
{
    const std::unique_ptr<Z_Property> chain = ParsedProperty("[a=1][ b =2][c=[d=3]]");
    const Z_Property copy(*chain->Next());
    EXPECT_EQ(WrittenProperty(copy), "[b=2]\n[c=\n [d=3]]");
    EXPECT_TRUE(copy == *chain->Next());
}

std::string NestedLists(int levels)
{
    std::string text;
    for (int level = 0; level < levels; ++level) {
        text += "[n=";
    }
    text += "1";
    text.append(static_cast<size_t>(levels), ']');
    return text;
}

TEST(Z_PropertyTextTest, NestingBeyondTheBoundIsASyntaxError)
{
    const int deepest = Z_Property::MaxNestingDepth + 1;
    EXPECT_NE(ParsedProperty(NestedLists(deepest)), nullptr);
    std::istringstream accepted(NestedLists(deepest));
    EXPECT_EQ(Z_Property(accepted).Type(), TextPropertyType::Meta);

    const std::string tooDeep = NestedLists(deepest + 1);
    EXPECT_EQ(MemorySyntaxMessage(tooDeep),
              "Bad Property syntax: nesting too deep\nPosition 4 Last characters: ...[n=[n=1]]]");
    EXPECT_EQ(
        StreamSyntaxMessage(tooDeep).rfind("Bad Property file syntax: nesting too deep\nLine 1 Column ", 0),
        0u);
    const std::string hostile(1000000, '[');
    EXPECT_NE(MemorySyntaxMessage(std::string("[a=") + hostile), "no error");
    EXPECT_NE(StreamSyntaxMessage(std::string("[a=") + hostile), "no error");
}

// A copy is the written text read back, so a copy reaches exactly as deep as
// the readers do: the deepest readable tree copies by both forms, and a tree
// one list deeper, built in memory, copies by neither.
TEST(Z_PropertyTextTest, CopiesReachAsDeepAsTheReaders)
{
    const std::unique_ptr<Z_Property> deepest = ParsedProperty(NestedLists(Z_Property::MaxNestingDepth + 1));
    ASSERT_NE(deepest, nullptr);
    const Z_Property copy(*deepest);
    EXPECT_TRUE(copy == *deepest);
    Z_Property assigned(Z_String("other"), 5);
    assigned = *deepest;
    EXPECT_TRUE(assigned == *deepest);
    EXPECT_EQ(WrittenProperty(assigned), WrittenProperty(*deepest));
    Z_Property holder(Z_String("holder"));
    const Z_Property* added = holder.AddProperty(*deepest);
    EXPECT_TRUE(*added == *deepest);

    Z_Property tooDeep(Z_String("n"));
    Z_Property* level = &tooDeep;
    for (int depth = 0; depth <= Z_Property::MaxNestingDepth; ++depth) {
        level = level->AddProperty(Z_String("n"));
    }
    std::istringstream written(WrittenProperty(tooDeep));
    EXPECT_THROW(Z_Property read(written), Z_ErrorException);
    EXPECT_THROW(Z_Property refused(tooDeep), Z_ErrorException);
    Z_Property target(Z_String("target"), 5);
    EXPECT_THROW(target = tooDeep, Z_ErrorException);
}

TEST(Z_PropertyTextTest, HugeTreesAreDestroyedAndWrittenWithoutRecursion)
{
    {
        Z_Property deep(Z_String("deep"));
        Z_Property* level = &deep;
        for (int index = 0; index < 200000; ++index) {
            level = level->AddProperty(Z_String("d"));
        }
        EXPECT_GT(deep.MaxSizeOfStringRep(), 200000u);
        EXPECT_THROW(Z_Property copy(deep), Z_ErrorException);
    }
    std::string many;
    for (int index = 0; index < 200000; ++index) {
        many += "[x=1]";
    }
    const std::unique_ptr<Z_Property> chain = ParsedProperty(many);
    EXPECT_EQ(WrittenProperty(*chain).size(), 200000u * 6 - 1);
}

TEST(Z_PropertyTextTest, ReadersSurviveRandomInput)
{
    std::mt19937 generator(20240601);
    const char alphabet[] = "[]=\\'\" \n\tab0x1.e-";
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int index = length(generator); index > 0; --index) {
            text.push_back(alphabet[pick(generator)]);
        }
        try {
            const std::unique_ptr<Z_Property> read = ParsedProperty(text);
            if (read != nullptr) {
                const std::unique_ptr<Z_Property> again = ParsedProperty(WrittenProperty(*read));
                EXPECT_EQ(WrittenProperty(*again), WrittenProperty(*read)) << text;
            }
        } catch (const Z_ErrorException&) {
        }
        std::istringstream in(text);
        try {
            Z_Property property(in);
        } catch (const Z_ErrorException&) {
        }
    }
}

// Property files are read back by the stream reader, requests and replies by
// the text reader: whatever the writer wrote, both read it as the same tree.
TEST(Z_PropertyTextTest, BothReadersReadWrittenTextAlikeOnRandomTrees)
{
    std::mt19937 generator(20261228);
    const char alphabet[] = "[]=\\'\" \n\tab0x1.e-9";
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int> length(0, 80);
    int compared = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int index = length(generator); index > 0; --index) {
            text.push_back(alphabet[pick(generator)]);
        }
        std::unique_ptr<Z_Property> read;
        try {
            read = ParsedProperty(text);
        } catch (const Z_ErrorException&) {
            continue;
        }
        if (read == nullptr || read->Type() == TextPropertyType::Invalid) {
            continue;
        }
        const std::string written = WrittenProperty(*read);
        const std::unique_ptr<Z_Property> fromText = ParsedProperty(written);
        ASSERT_NE(fromText, nullptr) << written;
        std::istringstream in(written);
        const Z_Property fromStream(in);
        EXPECT_EQ(WrittenProperty(fromStream), WrittenProperty(*fromText)) << written;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// A terminated text of a head, a run of 'x' and a tail, as long as a file
// past 4 GB: the run is one block of memory mapped again and again, so the
// text takes a few megabytes however long it is.
class MappedLongText
{
public:
    MappedLongText(const std::string& head, uint64_t run, const std::string& tail)
        : m_size((head.size() + run + tail.size() + 1 + Block - 1) / Block * Block)
    {
        const int block = ::memfd_create("long-text", MFD_CLOEXEC);
        void* const filled = block >= 0 && ::ftruncate(block, Block) == 0
                                 ? ::mmap(nullptr, Block, PROT_READ | PROT_WRITE, MAP_SHARED, block, 0)
                                 : MAP_FAILED;
        void* const reserved =
            ::mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bool mapped = filled != MAP_FAILED && reserved != MAP_FAILED;
        if (filled != MAP_FAILED) {
            std::memset(filled, 'x', Block);
            ::munmap(filled, Block);
        }
        if (reserved != MAP_FAILED) {
            m_text = static_cast<char*>(reserved);
        }
        for (uint64_t at = 0; mapped && at < m_size; at += Block) {
            mapped = ::mmap(m_text + at, Block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, block, 0) !=
                     MAP_FAILED;
        }
        if (block >= 0) {
            ::close(block);
        }
        if (!mapped) {
            return;
        }
        // Only the pages written here are copied.
        std::memcpy(m_text, head.data(), head.size());
        std::memcpy(m_text + head.size() + run, tail.c_str(), tail.size() + 1);
        m_made = true;
    }
    ~MappedLongText()
    {
        if (m_text != nullptr) {
            ::munmap(m_text, m_size);
        }
    }
    MappedLongText(const MappedLongText&) = delete;
    MappedLongText& operator=(const MappedLongText&) = delete;

    bool Made() const { return m_made; }
    const char* Text() const { return m_text; }

private:
    static constexpr uint64_t Block = uint64_t{2} << 20;
    uint64_t m_size;
    char* m_text = nullptr;
    bool m_made = false;
};

// A string holds less than 4 GB: a name or a text value of 4 GB and more
// must not come back as the few characters past the last 4 GB, in the
// property text nor in the table form, whose fields are names and values.
TEST(Z_PropertyTextTest, NamesAndTextsPastFourGigabytesAreNotCut)
{
    constexpr uint64_t Run = (uint64_t{1} << 32) + 10;
    const struct
    {
        const char* name;
        std::string head;
        std::string tail;
        std::unique_ptr<Z_Property> (*read)(const char*);
    } cases[] = {
        {"quoted text", "[a=\"", "\"][b=2]", &Z_Property::FromText},
        {"plain text", "[a=", "][b=2]", &Z_Property::FromText},
        {"name", "[", "=1][b=2]", &Z_Property::FromText},
        {"table value", "a\t", "\nb\t2\n", &Z_Property::FromCTable},
        {"quoted table value", "a\t'", "'\nb\t2\n", &Z_Property::FromCTable},
        {"table name", "", "\t1\nb\t2\n", &Z_Property::FromCTable},
        {"table path", "", "\tc\t1\nb\t2\n", &Z_Property::FromCTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MappedLongText text(c.head, Run, c.tail);
        ASSERT_TRUE(text.Made());
        EXPECT_THROW(c.read(text.Text()), std::bad_alloc);
    }
}

} // namespace
