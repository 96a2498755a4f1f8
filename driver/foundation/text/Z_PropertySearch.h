#pragma once

#include "Z_Property.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

// One look-up of a dotted path in a chain and the lists below it, in the
// order Z_Property::Property documents. In a deep tree of equal names one
// chain is reached with the same rest of the path along many routes; a
// chain that gave nothing for a rest of the path gives nothing again, so
// each pair is searched once and the work stays linear in the size of the
// tree for each component of the path.
class Z_PropertySearch
{
public:
    // Any node answers when anyType is set; otherwise, within one chain, the
    // first node that matches the whole path decides by its type.
    Z_PropertySearch(const Z_String& path, bool anyType, Z_Property::Z_PropertyType type);

    // A negative depth searches every level.
    const Z_Property* Find(const Z_Property& chain, int32_t depth);
    // The nodes the searches have stepped on: the measure of their work.
    size_t VisitedNodes() const { return m_visited; }
    // How many list levels below the searched chain the last Find found its
    // node (0 for a node of the chain itself).
    int32_t FoundLevel() const { return m_foundLevel; }

private:
    const Z_Property* SearchChain(const Z_Property* chain, size_t offset, int32_t depth);

    Z_String m_path;
    bool m_anyType;
    Z_Property::Z_PropertyType m_type;
    // The (chain, offset of the rest of the path) pairs already searched.
    std::set<std::pair<const Z_Property*, size_t>> m_tried;
    size_t m_visited = 0;
    int32_t m_startDepth = 0;
    int32_t m_foundLevel = 0;
};
