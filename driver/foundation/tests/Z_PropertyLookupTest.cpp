#include "Z_ErrorException.h"
#include "Z_FatalException.h"
#include "Z_Property.h"
#include "Z_PropertySearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using LookupPropertyType = Z_Property::Z_PropertyType;

std::unique_ptr<Z_Property> PropertyTree(const char* text)
{
    return Z_Property::FromCStringPrivate(text, nullptr);
}

std::string PropertyText(const Z_Property& property)
{
    Z_String text;
    return property.AsString(text).Data();
}

int32_t IntegerAtNode(const Z_Property* node)
{
    return node != nullptr ? node->ValueAsInteger() : -999;
}

TEST(Z_PropertyLookupTest, PathsAndDepths)
{
    const std::unique_ptr<Z_Property> chain = PropertyTree("[a=[x=[b=1]][b=4]][c=[b=2]][b.c=3]");
    const Z_Property& a = *chain;
    EXPECT_EQ(a.Property("a.b", 0), nullptr);
    EXPECT_EQ(IntegerAtNode(a.Property("a.b", 1)), 4);
    EXPECT_EQ(IntegerAtNode(a.Property("b", 1)), 4);
    EXPECT_EQ(a.Property("b", 0), nullptr);
    EXPECT_EQ(IntegerAtNode(a.Property("b", -1)), 4);
    EXPECT_EQ(IntegerAtNode(a.Property("c.b", 1)), 2);
    EXPECT_EQ(IntegerAtNode(a.Property("x.b", -1)), 1);
    EXPECT_EQ(IntegerAtNode(PropertyTree("[a=[x=[b=1]]][c=[b=2]]")->Property("b", -1)), 1);
    EXPECT_EQ(a.Property("b.c", -1), nullptr);
    EXPECT_EQ(a.Property("a.missing", -1), nullptr);
    EXPECT_EQ(&a, a.Property("a", 0));
    EXPECT_EQ(a.MetaProperty("x", -1), a.Children());
    EXPECT_EQ(a.MetaProperty("b", -1), nullptr);
}

TEST(Z_PropertyLookupTest, TheFirstMatchOfAChainDecidesTheType)
{
    const std::unique_ptr<Z_Property> chain = PropertyTree("[x='s'][x=5][y=[x=6]]");
    EXPECT_EQ(chain->FindInteger("x"), nullptr);
    EXPECT_STREQ(chain->FindString("x")->Data(), "s");
    const std::unique_ptr<Z_Property> nested = PropertyTree("[top=[x='s'][z=[x=7]]][y=[x=5]]");
    const int32_t* found = nested->FindInteger("x");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 5);
    EXPECT_EQ(nested->MetaChild("top.x", 1), nullptr);
    EXPECT_EQ(nested->MetaChild("top", 0), nested->Children());
}

// Lists named a nested Levels deep around the innermost value; a path of
// a's reaches one list along many routes, each of which once cost a search.
TEST(Z_PropertyLookupTest, DeepListsOfEqualNamesAreSearchedOncePerListAndComponent)
{
    constexpr size_t Levels = 30;
    constexpr size_t Components = 12;
    std::string path;
    for (size_t i = 1; i < Components; ++i) {
        path += "a.";
    }
    path += "x";
    const struct
    {
        const char* innermost;
        int32_t found;
    } cases[] = {{"[x=7]", 7}, {"1", -999}};
    for (const auto& c : cases) {
        std::string text;
        for (size_t i = 0; i < Levels; ++i) {
            text += "[a=";
        }
        text += c.innermost;
        text.append(Levels, ']');
        const std::unique_ptr<Z_Property> tree = PropertyTree(text.c_str());
        const size_t nodes = Levels + (c.innermost[0] == '[' ? 1 : 0);
        for (const bool anyType : {true, false}) {
            Z_PropertySearch search(Z_String(path.c_str()), anyType, LookupPropertyType::Integer);
            EXPECT_EQ(IntegerAtNode(search.Find(*tree, -1)), c.found) << c.innermost;
            // Each list is scanned at most twice for each rest of the path.
            EXPECT_LE(search.VisitedNodes(), 2 * nodes * Components) << c.innermost;
        }
        EXPECT_EQ(IntegerAtNode(tree->Property(Z_String(path.c_str()), -1)), c.found) << c.innermost;
    }
}

TEST(Z_PropertyLookupTest, TypedShorthandsAndNextPointers)
{
    const std::unique_ptr<Z_Property> chain = PropertyTree("[list=[r=2.5][s='t'][i=3][m=[k=1]]]");
    const Z_Property* next = nullptr;
    const double* real = chain->RealChild("r", 1, &next);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(*real, 2.5);
    EXPECT_STREQ(next->Name().Data(), "s");
    EXPECT_STREQ(chain->StringChild("s", 1)->Data(), "t");
    ASSERT_NE(chain->FindString("s"), nullptr);
    EXPECT_STREQ(chain->FindString("s")->Data(), "t");
    EXPECT_EQ(*chain->FindInteger("i", &next), 3);
    EXPECT_STREQ(next->Name().Data(), "m");
    EXPECT_STREQ(chain->FindMeta("m")->Name().Data(), "k");
    EXPECT_EQ(*static_cast<const int32_t*>(chain->Value("i", LookupPropertyType::Integer, -1)), 3);
    EXPECT_EQ(chain->Value("missing", LookupPropertyType::Integer, -1, &next), nullptr);
    EXPECT_EQ(next, nullptr);

    const Z_Property* node = chain->Children();
    EXPECT_EQ(node->StringValue(), nullptr);
    EXPECT_STREQ(node->Next()->StringValue(&next)->Data(), "t");
    EXPECT_EQ(*next->IntegerValue(), 3);
    EXPECT_EQ(node->Type(), LookupPropertyType::Real);

    // Every accessor of a node hands on its following sibling, none after the
    // last one.
    const Z_Property* string = node->Next();
    const Z_Property* integer = string->Next();
    const Z_Property* meta = integer->Next();
    const Z_Property* walked = nullptr;
    EXPECT_EQ(node->ValueAsReal(&walked), 2.5);
    EXPECT_EQ(walked, string);
    walked = nullptr;
    EXPECT_STREQ(string->ValueAsString(&walked).Data(), "t");
    EXPECT_EQ(walked, integer);
    walked = nullptr;
    EXPECT_EQ(integer->ValueAsInteger(&walked), 3);
    EXPECT_EQ(walked, meta);
    walked = nullptr;
    EXPECT_EQ(*integer->IntegerValue(&walked), 3);
    EXPECT_EQ(walked, meta);
    walked = node;
    EXPECT_STREQ(meta->Children(&walked)->Name().Data(), "k");
    EXPECT_EQ(walked, nullptr);
    walked = node;
    EXPECT_EQ(meta->ValueAsString(&walked), Z_String("[k=1]"));
    EXPECT_EQ(walked, nullptr);
}

TEST(Z_PropertyLookupTest, ConversionsOfValues)
{
    const std::unique_ptr<Z_Property> chain =
        PropertyTree("[v=[i=-7][r=2.9][n=-2.9][huge=1e20][s='text'][m=[k=1]][e=]]");
    EXPECT_EQ(chain->ValueAsInteger(0, "r"), 2);
    EXPECT_EQ(chain->ValueAsInteger(0, "n"), -2);
    EXPECT_EQ(chain->ValueAsInteger(0, "huge"), INT32_MAX);
    EXPECT_EQ(chain->ValueAsReal(0.0, "i"), -7.0);
    EXPECT_EQ(chain->ValueAsReal(1.5, "missing"), 1.5);
    EXPECT_EQ(chain->ValueAsInteger(9, "i", 0), 9);
    EXPECT_STREQ(chain->ValueAsString("dflt", "missing").Data(), "dflt");
    EXPECT_STREQ(chain->ValueAsString("", "i").Data(), "-7");
    EXPECT_STREQ(chain->ValueAsString("", "huge").Data(), "1.000000000000000e+20");
    EXPECT_STREQ(chain->ValueAsString("", "s").Data(), "text");
    EXPECT_STREQ(chain->ValueAsString("", "m").Data(), "[k=1]");
    EXPECT_STREQ(chain->ValueAsString("", "e").Data(), "empty");
    EXPECT_STREQ(Z_Property().ValueAsString().Data(), "invalid");
}

TEST(Z_PropertyLookupTest, ConversionsThatCannotBeMadeAreFatal)
{
    const std::unique_ptr<Z_Property> chain = PropertyTree("[v=[s='text'][m=[k=1]]]");
    const Z_Property invalid;
    const struct
    {
        const Z_Property* node;
        bool integer;
        const char* message;
    } cases[] = {
        {chain->Property("s", -1), false, "Illegal: StringProperty cannot be represented as Real"},
        {chain->Property("m", -1), false, "Illegal: MetaProperty cannot be represented as Real"},
        {&invalid, false, "Illegal: invalid Z_Property cannot be represented as Real"},
        {chain->Property("s", -1), true, "Illegal: StringProperty cannot be represented as Integer"},
        {chain->Property("m", -1), true, "Illegal: MetaProperty cannot be represented as Integer"},
        {&invalid, true, "Illegal: invalid Z_Property cannot be represented as Integer"},
    };
    for (const auto& c : cases) {
        try {
            c.integer ? c.node->ValueAsInteger() : c.node->ValueAsReal();
            ADD_FAILURE() << c.message;
        } catch (const Z_FatalException& error) {
            EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyIllegalUse);
            EXPECT_STREQ(error.ErrorMessage().Data(), c.message);
        }
    }
    EXPECT_THROW(chain->ValueAsReal(1.0, "s"), Z_FatalException);
}

TEST(Z_PropertyLookupTest, ValueAsBool)
{
    const std::unique_ptr<Z_Property> chain =
        PropertyTree("[v=[a=No][b= off ][c=0][d=\"'no'\"][e=false][f=FALSE][g=yes]"
                     "[h=''][i=0.][j=][k=1][l=\"' no '\"]]");
    const struct
    {
        const char* path;
        bool expected;
    } cases[] = {{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}, {"f", false},
                 {"g", true},  {"h", true},  {"i", true},  {"j", true},  {"k", true},  {"l", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(chain->ValueAsBool(c.path, !c.expected), c.expected) << c.path;
    }
    EXPECT_TRUE(chain->ValueAsBool("absent", true));
    EXPECT_FALSE(chain->ValueAsBool("absent", false));
}

TEST(Z_PropertyLookupTest, AddingChildren)
{
    Z_Property root(Z_String("root"));
    root.AddProperty(Z_String("same"), int32_t{1});
    root.AddProperty(Z_String("same"), int32_t{2});
    root.AddProperty(Z_String("text"), Z_String("t"));
    root.AddProperty(Z_String("real"), 0.5);
    const std::unique_ptr<Z_Property> source = PropertyTree("[p=1][q=2]");
    Z_Property* copy = root.AddProperty(*source);
    EXPECT_STREQ(copy->Name().Data(), "p");
    EXPECT_EQ(PropertyText(*root.Children()), "[same=1]\n[same=2]\n[text=\"t\"]\n[real=0.5]\n[p=1]\n[q=2]");

    Z_Property* text = root.Property("text", 1);
    try {
        text->AddProperty(Z_String("child"));
        ADD_FAILURE();
    } catch (const Z_FatalException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyIllegalUse);
        EXPECT_STREQ(error.ErrorMessage().Data(),
                     "Z_Property fatal error:\nAdding a property is allowed only for meta properties");
    }
    EXPECT_THROW(text->AddProperty(*source), Z_FatalException);
    EXPECT_THROW(Z_Property().AddProperty(Z_String("x"), 1.0), Z_FatalException);
    EXPECT_THROW(text->AddProperty(Z_String("x"), int32_t{1}), Z_FatalException);
    EXPECT_THROW(text->AddProperty(Z_String("x"), 1.0), Z_FatalException);
    EXPECT_THROW(text->AddProperty(Z_String("x"), Z_String("y")), Z_FatalException);
    EXPECT_STREQ(text->StringValue()->Data(), "t");
    EXPECT_STREQ(text->Next()->Name().Data(), "real");

    // The copy's own name is the source's, untrimmed; only the names that
    // come with it through the text are trimmed.
    Z_Property padded(Z_String(" padded "), int32_t{3});
    Z_Property* paddedCopy = root.AddProperty(padded);
    EXPECT_STREQ(paddedCopy->Name().Data(), " padded ");
    EXPECT_EQ(paddedCopy->ValueAsInteger(), 3);
}

// Appending behind the child the previous append returned builds the same
// list as appending at the end, copied chains included.
TEST(Z_PropertyLookupTest, AddingAfterTheLastChildBuildsTheSameList)
{
    const std::unique_ptr<Z_Property> source = PropertyTree("[p=1][q=2]");
    Z_Property atTheEnd(Z_String("root"));
    Z_Property behind(Z_String("root"));
    Z_Property* last = behind.AddPropertyAfter(nullptr, Z_String("first"));
    atTheEnd.AddProperty(Z_String("first"));
    for (int32_t index = 0; index < 3; ++index) {
        atTheEnd.AddProperty(*source);
        last = behind.AddPropertyAfter(last, *source);
        EXPECT_STREQ(last->Name().Data(), "p");
        atTheEnd.AddProperty(Z_String("n"))->AddProperty(Z_String("i"), index);
        last = behind.AddPropertyAfter(last, Z_String("n"));
        last->AddProperty(Z_String("i"), index);
    }
    EXPECT_EQ(PropertyText(*behind.Children()), PropertyText(*atTheEnd.Children()));
    EXPECT_EQ(PropertyText(*behind.Children()),
              "[first=]\n[p=1]\n[q=2]\n[n=\n [i=0]]\n[p=1]\n[q=2]\n[n=\n [i=1]]\n[p=1]\n[q=2]\n[n=\n [i=2]]");
    Z_Property* text = behind.AddProperty(Z_String("t"), Z_String("x"));
    EXPECT_THROW(text->AddPropertyAfter(nullptr, Z_String("child")), Z_FatalException);
    EXPECT_THROW(text->AddPropertyAfter(nullptr, *source), Z_FatalException);
}

TEST(Z_PropertyLookupTest, ReplacingValuesKeepsTheType)
{
    const std::unique_ptr<Z_Property> chain = PropertyTree("[v=[r=1.5][i=2][s='x']]");
    chain->ReplaceValue("r", 2.5).ReplaceValue("i", int32_t{3}).ReplaceValue("s", Z_String("y"));
    chain->ReplaceValue("missing", int32_t{1});
    EXPECT_EQ(PropertyText(*chain), "[v=\n [r=2.5]\n [i=3]\n [s=\"y\"]]");
    try {
        chain->ReplaceValue("r", int32_t{1});
        ADD_FAILURE();
    } catch (const Z_ErrorException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyWrongType);
        EXPECT_STREQ(error.ErrorMessage().Data(), "Z_Property error:\nReplaceValue - wrong property type");
    }
    EXPECT_THROW(chain->ReplaceValue(1.0), Z_ErrorException);
    EXPECT_THROW(chain->Property("s", -1)->ReplaceValue(1.0), Z_ErrorException);
    EXPECT_THROW(chain->Property("i", -1)->ReplaceValue(Z_String("text")), Z_ErrorException);
    EXPECT_THROW(chain->Property("s", -1)->ReplaceValue(int32_t{4}), Z_ErrorException);
    EXPECT_THROW(chain->ReplaceValue(Z_String("text")), Z_ErrorException);
    EXPECT_EQ(PropertyText(*chain), "[v=\n [r=2.5]\n [i=3]\n [s=\"y\"]]");
}

TEST(Z_PropertyLookupTest, DeletingAndExtracting)
{
    std::unique_ptr<Z_Property> chain = PropertyTree("[v=[a=1][b=2][a=3][c=4]]");
    chain->DeleteProperty(Z_String("a")).DeleteProperty(Z_String("none"));
    EXPECT_EQ(PropertyText(*chain->Children()), "[b=2]\n[a=3]\n[c=4]");

    Z_Property* child = chain->Property("a", 1);
    Z_Property* next = nullptr;
    chain->DeleteProperty(&child, &next);
    EXPECT_EQ(child, nullptr);
    EXPECT_STREQ(next->Name().Data(), "c");
    Z_Property outsider(Z_String("o"), int32_t{0});
    Z_Property* foreign = &outsider;
    chain->DeleteProperty(&foreign, &next);
    EXPECT_EQ(foreign, &outsider);
    Z_Property* none = nullptr;
    chain->DeleteProperty(nullptr, &next).DeleteProperty(&none, &next);
    EXPECT_EQ(PropertyText(*chain->Children()), "[b=2]\n[c=4]");

    std::unique_ptr<Z_Property> list = PropertyTree("[x=1][y=2][z=3]");
    Z_Property* head = list.release();
    Z_Property* middle = head->Next();
    Z_Property::ExtractProperty(&head, &middle);
    EXPECT_EQ(PropertyText(*head), "[x=1]\n[z=3]");
    EXPECT_EQ(PropertyText(*middle), "[y=2]");
    Z_Property* first = head;
    Z_Property::ExtractProperty(&head, &first);
    EXPECT_EQ(PropertyText(*head), "[z=3]");
    Z_Property::ExtractProperty(&head, &middle);
    EXPECT_EQ(PropertyText(*head), "[z=3]");
    delete head;
    delete middle;
    delete first;

    chain->DeleteValue();
    EXPECT_EQ(chain->Type(), LookupPropertyType::Meta);
    EXPECT_EQ(chain->Children(), nullptr);
    Z_Property text(Z_String("t"), Z_String("x"));
    EXPECT_THROW(text.DeleteValue(), Z_ErrorException);
    EXPECT_THROW(text.DeleteProperty(Z_String("a")), Z_ErrorException);
    EXPECT_THROW(text.DeleteProperty(&child, &next), Z_ErrorException);
}

// A caller that takes the chain's first node off through the head itself
// passes one pointer twice: the head moves on and the rest of the chain
// stays whole behind it.
TEST(Z_PropertyLookupTest, ExtractingTheHeadThroughTheHeadItself)
{
    Z_Property* head = PropertyTree("[x=1][y=2][z=3]").release();
    const std::unique_ptr<Z_Property> first(head);
    Z_Property::ExtractProperty(&head, &head);
    const std::unique_ptr<Z_Property> rest(head);
    EXPECT_EQ(PropertyText(*first), "[x=1]");
    EXPECT_EQ(PropertyText(*rest), "[y=2]\n[z=3]");
}

TEST(Z_PropertyLookupTest, EqualityInOrderAndRegardlessOfOrder)
{
    const struct
    {
        const char* a;
        const char* b;
        bool equal;
        bool matching;
    } cases[] = {
        {"[a=1][b=[c='x'][d=2.5]]", "[a=1][b=[c='x'][d=2.5]]", true, true},
        {"[a=1][b=[c='x'][d=2.5]]", "[b=[d=2.5][c='x']][a=1]", false, true},
        {"[a=1][b=2]", "[a=1]", false, false},
        {"[a=1]", "[a=1][b=2]", false, false},
        {"[m=[a=1]]", "[m=[a=1][a=1]]", false, false},
        {"[a=1]", "[a=1.]", false, false},
        {"[a=]", "[a=]", true, true},
        {"[a=]", "[a=[b=1]]", false, false},
        {"[a=1][a=2]", "[a=2][a=1]", false, true},
        {"[a=1][a=1]", "[a=1][a=2]", false, true},
        {"[a.b=1]", "[a.b=1]", true, false},
        // A partner is a property of b's own chain, never one in a list below it.
        {"[x=1][y=[x=1]]", "[y=[x=1]][q=1]", false, false},
        {"[x=1][y=[x=1]]", "[x=2][y=[x=1]]", false, false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Z_Property> a = PropertyTree(c.a);
        const std::unique_ptr<Z_Property> b = PropertyTree(c.b);
        EXPECT_EQ(*a == *b, c.equal) << c.a << " == " << c.b;
        EXPECT_EQ(*a && *b, c.matching) << c.a << " && " << c.b;
    }
    const Z_Property notANumber(Z_String("n"), std::nan(""));
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_FALSE(notANumber && notANumber);
    const Z_Property invalid;
    EXPECT_FALSE(invalid == invalid);
    EXPECT_FALSE(invalid && invalid);
}

TEST(Z_PropertyLookupTest, TableRowsBuildTheTree)
{
    const char* table = "# comment line\n"
                        "a\tb\tc\t1.5\n"
                        "\n"
                        "a\tb\td\t'quoted'\n"
                        "  # not a comment\tx\r\n"
                        "flag\n"
                        "a\t\t\te\t5\n"
                        "#another comment\n"
                        "last\tlastvalue";
    const std::unique_ptr<Z_Property> rows = Z_Property::FromCTable(table);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(PropertyText(*rows),
              "[a=\n [b=\n  [c=1.5]\n  [d=\"quoted\"]]\n [e=5]]\n[# not a comment=\"x\"]\n[flag=\"\"]\n"
              "[last=\"lastvalue\"]");
    EXPECT_EQ(Z_Property::FromCTable(nullptr), nullptr);
    EXPECT_EQ(Z_Property::FromCTable("# only a comment"), nullptr);
    EXPECT_EQ(Z_Property::FromCTable(""), nullptr);
    try {
        Z_Property::FromCTable("name\t'open");
        ADD_FAILURE();
    } catch (const Z_ErrorException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertySyntaxError);
        EXPECT_STREQ(error.ErrorMessage().Data(), "Bad Property syntax: unmatched quotes\nToken 'open");
    }
    // A row whose path reaches a value, not a list, cannot add to it.
    try {
        Z_Property::FromCTable("a\t5\na\tb\t6\n");
        ADD_FAILURE();
    } catch (const Z_FatalException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertyIllegalUse);
        EXPECT_STREQ(error.ErrorMessage().Data(),
                     "Z_Property fatal error:\nAdding a property is allowed only for meta properties");
    }
}

TEST(Z_PropertyLookupTest, TableFormWrittenAndReadBack)
{
    const std::unique_ptr<Z_Property> tree =
        PropertyTree("[setup=[name='5'][gain=0.5][empty=][ch=[n=2][label=\"in 1\"]]][top=3]");
    Z_String table("old\n");
    tree->AsTablePrivate(table, Z_String("p\t"));
    EXPECT_STREQ(table.Data(), "old\np\tsetup\tname\t5\np\tsetup\tgain\t5.000000000000000e-01\n"
                               "p\tsetup\tch\tn\t2\np\tsetup\tch\tlabel\tin 1\np\ttop\t3\n");
    const std::unique_ptr<Z_Property> read = Z_Property::FromCTable(table.Data() + 4);
    EXPECT_EQ(*read->Property("p.setup.name", -1)->IntegerValue(), 5);
    EXPECT_EQ(read->ValueAsReal(0.0, "p.setup.gain"), 0.5);
    EXPECT_STREQ(read->ValueAsString("", "p.setup.ch.label").Data(), "in 1");
    EXPECT_EQ(read->Property("p.setup.empty", -1), nullptr);
}

// Adds to a list a random number of children with names used nowhere else
// in the tree, each an integer, a real, a text or a list of such children.
// Lists end up holding at least one value, since an empty list leaves no
// row of the table form.
void AddRandomChildren(Z_Property& list, int32_t levelsLeft, std::mt19937& random, int32_t& names)
{
    std::uniform_int_distribution<int32_t> count(1, 3);
    std::uniform_int_distribution<int32_t> kind(levelsLeft > 0 ? 0 : 1, 3);
    std::uniform_int_distribution<int32_t> number(-1000, 1000);
    for (int32_t child = count(random); child > 0; --child) {
        const Z_String name(("n" + std::to_string(names++)).c_str());
        switch (kind(random)) {
        case 0:
            AddRandomChildren(*list.AddProperty(name), levelsLeft - 1, random, names);
            break;
        case 1:
            list.AddProperty(name, number(random));
            break;
        case 2:
            list.AddProperty(name, number(random) / 8.0);
            break;
        default:
            list.AddProperty(name, Z_String(("text" + std::to_string(number(random))).c_str()));
            break;
        }
    }
}

// Rows that share a path of three or more lists add to one list, as rows
// of a shorter path do: a table read back gives the tree that wrote it.
TEST(Z_PropertyLookupTest, TableFormReadsBackTheTreeThatWroteIt)
{
    const std::unique_ptr<Z_Property> deep = PropertyTree("[a=[b=[c=[d=1][e=2]][f=[g=[h=3]][i=4]]]]");
    Z_String deepTable;
    deep->AsTablePrivate(deepTable, Z_String());
    const std::unique_ptr<Z_Property> deepRead = Z_Property::FromCTable(deepTable.Data());
    ASSERT_NE(deepRead, nullptr);
    EXPECT_EQ(PropertyText(*deepRead), PropertyText(*deep));

    std::mt19937 random(1121);
    for (int32_t round = 0; round < 200; ++round) {
        Z_Property top(Z_String("top"));
        int32_t names = 0;
        AddRandomChildren(top, 5, random, names);
        Z_String table;
        top.Children()->AsTablePrivate(table, Z_String());
        const std::unique_ptr<Z_Property> read = Z_Property::FromCTable(table.Data());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(*read == *top.Children()) << table.Data();
    }
}

// A table row of the given path fields (n0, n1 ... from the first number),
// the name v and the value 1.
std::string TableRow(int first, int count, const std::string& lead = std::string())
{
    std::string row = lead;
    for (int index = first; index < first + count; ++index) {
        row += "n" + std::to_string(index) + "\t";
    }
    return row + "v\t1\n";
}

bool TableTooDeep(const std::string& table)
{
    try {
        Z_Property::FromCTable(table.c_str());
    } catch (const Z_ErrorException& error) {
        EXPECT_EQ(error.ErrorCode(), Z_Exception::PropertySyntaxError);
        EXPECT_STREQ(error.ErrorMessage().Data(), "Bad Property syntax: nesting too deep");
        return true;
    }
    return false;
}

// The table form builds no deeper tree than the bracket readers accept:
// the searches and walks of a tree recurse once per level, and a deeper one
// exhausted the stack.
TEST(Z_PropertyLookupTest, TableRowsNestNoDeeperThanTheReaders)
{
    const int deepest = Z_Property::MaxNestingDepth;
    // Rows that each name a short path, every one going on from the last
    // name of the one before it, which the search finds at any depth.
    std::string chained;
    for (int row = 0; row < 100; ++row) {
        chained +=
            TableRow(row * 200, 200, row == 0 ? std::string() : "n" + std::to_string(row * 200 - 1) + "\t");
    }
    const struct
    {
        const char* what;
        std::string table;
        bool refused;
    } cases[] = {
        {"one long row given twice", TableRow(0, 20000) + TableRow(0, 20000), true},
        {"short rows chained", chained, true},
        {"the deepest path", TableRow(0, deepest), false},
        {"one level more", TableRow(0, deepest + 1), true},
        {"one level more through dotted fields", "a.b\t" + TableRow(0, deepest - 1), true},
        {"a second row below the deepest",
         TableRow(0, deepest) + "n" + std::to_string(deepest - 1) + "\tx\tw\t2\n", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(TableTooDeep(entry.table), entry.refused);
    }

    // A refused row adds nothing to the tree it was given.
    Z_Property root(Z_String("root"));
    root.AddProperty(Z_String("kept"))->AddProperty(Z_String("a"), int32_t{7});
    const std::string before = PropertyText(root);
    std::string path = "kept.x";
    for (int level = 0; level < deepest; ++level) {
        path += ".y";
    }
    EXPECT_THROW(Z_Property::AddRow(root, Z_String(path.c_str()), Z_String("v"), Z_String("1")),
                 Z_ErrorException);
    EXPECT_EQ(PropertyText(root), before);

    // A tree as deep as the bracket reader takes goes through the table form.
    std::string text;
    for (int level = 0; level < deepest; ++level) {
        text += "[l" + std::to_string(level) + "=";
    }
    text += "[v=1]" + std::string(static_cast<size_t>(deepest), ']');
    const std::unique_ptr<Z_Property> tree = PropertyTree(text.c_str());
    ASSERT_NE(tree, nullptr);
    Z_String table;
    tree->AsTablePrivate(table, Z_String());
    const std::unique_ptr<Z_Property> read = Z_Property::FromCTable(table.Data());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(PropertyText(*read), PropertyText(*tree));
}

} // namespace
