#include "MVP_AttributeRange.h"

#include "MV_DoubleRange.h"
#include "MV_IntRange.h"
#include "Z_Property.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

namespace {

using PropertyType = Z_Property::Z_PropertyType;

const QString notFound = QStringLiteral("not found");

// The top level of a range tree: its chain and the lists it holds.
constexpr int32_t topLevel = 1;

QString StringChild(const Z_Property* tree, const char* name)
{
    if (tree == nullptr) {
        return QString();
    }
    const Z_String* text = tree->StringChild(name, topLevel);
    return text != nullptr ? QString::fromLatin1(text->Data()) : notFound;
}

// The nodes a top-level look-up can reach; every entry is one of them.
int32_t TopLevelNodes(const Z_Property& tree)
{
    int32_t nodes = 0;
    for (const Z_Property* node = &tree; node != nullptr; node = node->Next()) {
        ++nodes;
        for (const Z_Property* child = node->Children(); child != nullptr; child = child->Next()) {
            ++nodes;
        }
    }
    return nodes;
}

int32_t EntryCount(const Z_Property& tree)
{
    const Z_Property* count = tree.Property("count", topLevel);
    return count != nullptr ? std::min(count->ValueAsInteger(), TopLevelNodes(tree)) : 0;
}

// The entries of a tree as its top-level look-ups find them: a name in the
// top chain decides there; otherwise the lists are tried in turn, where the
// first node of the name in a list decides for that list. A server's range
// may hold very many entries, and a look-up per entry scans the whole top
// level, so the loops over all entries find them in one pass instead.
class EntryIndex
{
public:
    explicit EntryIndex(const Z_Property& tree)
    {
        for (const Z_Property* node = &tree; node != nullptr; node = node->Next()) {
            m_entries.try_emplace(node->Name().Data(), Found{node});
        }
        int32_t list = 0;
        for (const Z_Property* node = &tree; node != nullptr; node = node->Next()) {
            if (node->Children() == nullptr) {
                continue;
            }
            ++list;
            for (const Z_Property* child = node->Children(); child != nullptr; child = child->Next()) {
                Found& found = m_entries[child->Name().Data()];
                if (found.list == list) {
                    continue;
                }
                found.list = list;
                if (found.inList == nullptr) {
                    found.inList = child;
                }
                if (found.textInList == nullptr && child->Type() == PropertyType::String) {
                    found.textInList = child;
                }
            }
        }
    }

    // As the look-up of any type.
    const Z_Property* Entry(int32_t entry) const
    {
        const Found* found = Find(entry);
        if (found == nullptr) {
            return nullptr;
        }
        return found->top != nullptr ? found->top : found->inList;
    }

    // As the look-up of a string child.
    const Z_String* Text(int32_t entry) const
    {
        const Found* found = Find(entry);
        if (found == nullptr) {
            return nullptr;
        }
        const Z_Property* node = found->top != nullptr ? found->top : found->textInList;
        return node != nullptr ? node->StringValue() : nullptr;
    }

private:
    struct Found
    {
        const Z_Property* top = nullptr;
        const Z_Property* inList = nullptr;
        const Z_Property* textInList = nullptr;
        // The last list the name was met in, numbered from 1.
        int32_t list = 0;
    };

    const Found* Find(int32_t entry) const
    {
        const auto found = m_entries.find(Z_String(entry).Data());
        return found != m_entries.end() ? &found->second : nullptr;
    }

    std::unordered_map<std::string, Found> m_entries;
};

// The limit of an entry found by the index, as MVP_AttributeRange::Limit
// reads it.
const Z_Property* LimitOf(const Z_Property* entry, const char* name)
{
    const Z_Property* limits = entry != nullptr ? entry->Children() : nullptr;
    return limits != nullptr ? limits->Property(name, 0) : nullptr;
}

// A limit's value, or the fallback when the entry has no such limit.
double RealOr(const Z_Property* limit, double fallback)
{
    return limit != nullptr ? limit->ValueAsReal() : fallback;
}

int32_t LongOr(const Z_Property* limit, int32_t fallback)
{
    return limit != nullptr ? limit->ValueAsInteger() : fallback;
}

double RealLimitOf(const Z_Property* entry, const char* name, double fallback)
{
    return RealOr(LimitOf(entry, name), fallback);
}

int32_t LongLimitOf(const Z_Property* entry, const char* name, int32_t fallback)
{
    return LongOr(LimitOf(entry, name), fallback);
}

// The string entries 1 .. count, in entry order.
QStringList EntryTexts(const Z_Property& tree)
{
    QStringList texts;
    const int32_t count = EntryCount(tree);
    const EntryIndex entries(tree);
    for (int32_t entry = 1; entry <= count; ++entry) {
        if (const Z_String* text = entries.Text(entry); text != nullptr) {
            texts.append(QString::fromLatin1(text->Data()));
        }
    }
    return texts;
}

template <typename Test> bool EveryEntry(int32_t count, Test test)
{
    for (int32_t entry = 1; entry <= count; ++entry) {
        if (!test(entry)) {
            return false;
        }
    }
    return true;
}

constexpr double realMinimum = -static_cast<double>(std::numeric_limits<float>::max());
constexpr double realMaximum = static_cast<double>(std::numeric_limits<float>::max());
constexpr int32_t longMinimum = std::numeric_limits<int32_t>::min();
constexpr int32_t longMaximum = std::numeric_limits<int32_t>::max();

} // namespace

MVP_AttributeRange::MVP_AttributeRange() = default;

MVP_AttributeRange::MVP_AttributeRange(const Z_Property* tree)
{
    Combine(tree);
}

MVP_AttributeRange::MVP_AttributeRange(const MVP_AttributeRange& other) : MVP_AttributeRange(other.Tree()) {}

MVP_AttributeRange& MVP_AttributeRange::operator=(const MVP_AttributeRange& other)
{
    if (this != &other) {
        MVP_AttributeRange copy(other);
        m_tree = std::move(copy.m_tree);
    }
    return *this;
}

MVP_AttributeRange::~MVP_AttributeRange() = default;

bool MVP_AttributeRange::operator==(const MVP_AttributeRange& other) const
{
    if (m_tree == nullptr || other.m_tree == nullptr) {
        return m_tree == nullptr && other.m_tree == nullptr;
    }
    return *m_tree == *other.m_tree;
}

void MVP_AttributeRange::Clear()
{
    m_tree.reset();
}

QString MVP_AttributeRange::AttrType() const
{
    return StringChild(Tree(), "attrType");
}

QString MVP_AttributeRange::RangeType() const
{
    return StringChild(Tree(), "rangeType");
}

QString MVP_AttributeRange::Name() const
{
    return StringChild(Tree(), "name");
}

int32_t MVP_AttributeRange::Count() const
{
    return m_tree != nullptr ? EntryCount(*m_tree) : 0;
}

Z_Property* MVP_AttributeRange::Limit(int32_t entry, const char* name) const
{
    if (m_tree == nullptr || entry < 1 || entry > Count()) {
        return nullptr;
    }
    Z_Property* node = m_tree->Property(Z_String(entry), topLevel);
    Z_Property* limits = node != nullptr ? node->Children() : nullptr;
    return limits != nullptr ? limits->Property(name, 0) : nullptr;
}

double MVP_AttributeRange::RealLimit(int32_t entry, const char* name, double fallback) const
{
    return RealOr(Limit(entry, name), fallback);
}

int32_t MVP_AttributeRange::LongLimit(int32_t entry, const char* name, int32_t fallback) const
{
    return LongOr(Limit(entry, name), fallback);
}

double MVP_AttributeRange::Min(int32_t entry) const
{
    return RealLimit(entry, "min", realMinimum);
}

double MVP_AttributeRange::Max(int32_t entry) const
{
    return RealLimit(entry, "max", realMaximum);
}

double MVP_AttributeRange::Step(int32_t entry) const
{
    return RealLimit(entry, "step", 0.0);
}

int32_t MVP_AttributeRange::LongMin(int32_t entry) const
{
    return LongLimit(entry, "min", longMinimum);
}

int32_t MVP_AttributeRange::LongMax(int32_t entry) const
{
    return LongLimit(entry, "max", longMaximum);
}

int32_t MVP_AttributeRange::LongStep(int32_t entry) const
{
    return LongLimit(entry, "step", 0);
}

void MVP_AttributeRange::SetStep(int32_t entry, double step)
{
    if (Z_Property* limit = Limit(entry, "step"); limit != nullptr) {
        limit->ReplaceValue(step);
    }
}

bool MVP_AttributeRange::IsValid() const
{
    if (m_tree == nullptr) {
        return false;
    }
    const QString rangeType = RangeType();
    if (rangeType == QLatin1String("readOnly") || rangeType == QLatin1String("noRange")) {
        return true;
    }
    if (rangeType == QLatin1String("discrete")) {
        return Count() != 0;
    }
    if (rangeType != QLatin1String("ranges")) {
        return false;
    }
    const QString attrType = AttrType();
    const bool reals = attrType == QLatin1String("double");
    if (!reals && attrType != QLatin1String("long")) {
        return false;
    }
    const EntryIndex entries(*m_tree);
    if (reals) {
        return EveryEntry(Count(), [&entries](int32_t entry) {
            const Z_Property* node = entries.Entry(entry);
            return RealLimitOf(node, "min", realMinimum) != realMinimum &&
                   RealLimitOf(node, "max", realMaximum) != realMaximum;
        });
    }
    return EveryEntry(Count(), [&entries](int32_t entry) {
        const Z_Property* node = entries.Entry(entry);
        return LongLimitOf(node, "min", longMinimum) != longMinimum &&
               LongLimitOf(node, "max", longMaximum) != longMaximum;
    });
}

QStringList MVP_AttributeRange::DiscreteStrings(const Z_Property* tree) const
{
    if (tree == nullptr || RangeType() != QLatin1String("discrete")) {
        return QStringList();
    }
    QStringList texts = EntryTexts(*tree);
    std::reverse(texts.begin(), texts.end());
    return texts;
}

void MVP_AttributeRange::DoubleRanges(QList<MV_DoubleRange>& ranges) const
{
    Intervals(
        ranges,
        [](const Z_Property* entry) {
            return MV_DoubleRange(RealLimitOf(entry, "min", realMinimum),
                                  RealLimitOf(entry, "max", realMaximum), RealLimitOf(entry, "step", 0.0));
        },
        [](const QString& text) { return text.toDouble(); });
}

void MVP_AttributeRange::LongRanges(QList<MV_IntRange>& ranges) const
{
    Intervals(
        ranges,
        [](const Z_Property* entry) {
            return MV_IntRange(LongLimitOf(entry, "min", longMinimum), LongLimitOf(entry, "max", longMaximum),
                               LongLimitOf(entry, "step", 0));
        },
        [](const QString& text) { return text.toInt(nullptr, 10); });
}

template <typename Range, typename Read, typename Convert>
void MVP_AttributeRange::Intervals(QList<Range>& ranges, Read read, Convert convert) const
{
    ranges.clear();
    const QString rangeType = RangeType();
    if (rangeType == QLatin1String("ranges")) {
        const int32_t count = Count();
        const EntryIndex entries(*m_tree);
        for (int32_t entry = 1; entry <= count; ++entry) {
            ranges.append(read(entries.Entry(entry)));
        }
        return;
    }
    const QStringList texts =
        rangeType == QLatin1String("discrete") ? DiscreteStrings(Tree()) : QStringList();
    if (texts.isEmpty()) {
        return;
    }
    auto smallest = convert(texts.first());
    auto largest = smallest;
    for (const QString& text : texts) {
        smallest = std::min(smallest, convert(text));
        largest = std::max(largest, convert(text));
    }
    ranges.append(Range(smallest, largest, 0));
}

void MVP_AttributeRange::Combine(const Z_Property* tree)
{
    if (tree == nullptr) {
        return;
    }
    if (m_tree == nullptr) {
        m_tree = std::make_unique<Z_Property>(*tree);
        return;
    }
    const QString rangeType = RangeType();
    const QString otherType = StringChild(tree, "rangeType");
    if (rangeType == QLatin1String("discrete")) {
        if (otherType == QLatin1String("discrete") && Count() != 0) {
            Intersect(*tree);
        }
    } else if (rangeType == QLatin1String("ranges") && otherType == QLatin1String("discrete")) {
        m_tree = std::make_unique<Z_Property>(*tree);
    }
}

void MVP_AttributeRange::Combine(const MVP_AttributeRange& range)
{
    Combine(range.Tree());
}

void MVP_AttributeRange::Intersect(const Z_Property& other)
{
    const QStringList ownTexts = EntryTexts(*m_tree);
    const QSet<QString> own(ownTexts.cbegin(), ownTexts.cend());
    QStringList kept;
    for (const QString& value : EntryTexts(other)) {
        if (own.contains(value)) {
            kept.append(value);
        }
    }
    auto tree = std::make_unique<Z_Property>(Z_String("attrRange"));
    tree->AddProperty("name", Z_String(StringChild(&other, "name").toLatin1().constData()));
    tree->AddProperty("attrType", Z_String(StringChild(&other, "attrType").toLatin1().constData()));
    tree->AddProperty("rangeType", Z_String("discrete"));
    // Each value goes behind the last one added: a walk over the values
    // before it made a large shared list cost the square of its size.
    Z_Property* last = tree->AddProperty("count", static_cast<int32_t>(kept.size()));
    for (qsizetype index = 0; index < kept.size(); ++index) {
        last = tree->AddPropertyAfter(last, Z_Property(Z_String(static_cast<int32_t>(index + 1)),
                                                       Z_String(kept[index].toLatin1().constData())));
    }
    m_tree = std::move(tree);
}
