#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class MV_DoubleRange;
class MV_IntRange;
class Z_Property;

// The range of an instrument attribute as the server sends it: a property
// tree (a meta property, or the chain the server's text parses into) with
// "attrType" ("long", "double", "string", "integer"), "rangeType"
// ("noRange", "readOnly", "ranges", "discrete"), "count" and the entries "1",
// "2" ... : [min=..][max=..][step=..] lists for "ranges", the allowed values
// as strings for "discrete". Entries are looked up among the top level and
// the lists it holds. The numbers it gives for missing limits are those of
// MV_DoubleRange and MV_IntRange.
//
// "count" comes from outside, so it is held to the number of nodes the
// tree's top level can see: entries beyond that cannot all be there, and no
// loop or list grows with a count the text does not back.
class MVP_AttributeRange
{
public:
    MVP_AttributeRange();
    // Takes a deep copy of the tree (none for a null pointer).
    explicit MVP_AttributeRange(const Z_Property* tree);
    MVP_AttributeRange(const MVP_AttributeRange& other);
    MVP_AttributeRange& operator=(const MVP_AttributeRange& other);
    virtual ~MVP_AttributeRange();

    // Equal trees; two ranges without a tree are equal.
    bool operator==(const MVP_AttributeRange& other) const;
    void Clear();
    const Z_Property* Tree() const { return m_tree.get(); }

    // The string child, "not found" when the tree lacks it, empty without a
    // tree.
    QString AttrType() const;
    QString RangeType() const;
    QString Name() const;
    // "count" (a real truncated), 0 without a tree or count.
    int32_t Count() const;

    // The limits of entry 1 .. Count(), the defaults outside them or where
    // the entry or limit is missing. A limit written as text throws the
    // property tree's Z_FatalException.
    double Min(int32_t entry) const;
    double Max(int32_t entry) const;
    double Step(int32_t entry) const;
    int32_t LongMin(int32_t entry) const;
    int32_t LongMax(int32_t entry) const;
    int32_t LongStep(int32_t entry) const;
    // Replaces the real "step" of an entry that has one; a step that is not
    // real throws the property tree's Z_ErrorException.
    void SetStep(int32_t entry, double step);

    bool IsValid() const;
    // For a discrete range: the string entries of the given tree, from its
    // "count" down to 1. Empty otherwise.
    QStringList DiscreteStrings(const Z_Property* tree) const;
    // The intervals for the editors: one per entry of "ranges", one from the
    // smallest to the largest allowed value of "discrete" (none when it has
    // no values), none otherwise. The list is emptied first.
    void DoubleRanges(QList<MV_DoubleRange>& ranges) const;
    void LongRanges(QList<MV_IntRange>& ranges) const;

    // Joins the range of another instrument into this one: an empty range
    // takes it, a discrete one keeps the values both allow, a "ranges" one
    // becomes the other's discrete range; nothing else changes.
    void Combine(const Z_Property* tree);
    void Combine(const MVP_AttributeRange& range);

private:
    Z_Property* Limit(int32_t entry, const char* name) const;
    double RealLimit(int32_t entry, const char* name, double fallback) const;
    int32_t LongLimit(int32_t entry, const char* name, int32_t fallback) const;
    void Intersect(const Z_Property& other);
    // One interval per entry (read from the entry's node), or one over the
    // discrete values (converted from their texts).
    template <typename Range, typename Read, typename Convert>
    void Intervals(QList<Range>& ranges, Read read, Convert convert) const;

    std::unique_ptr<Z_Property> m_tree;
};
