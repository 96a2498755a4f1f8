#include "Z_PropertySearch.h"

#include <cstring>

namespace {

bool NameIsComponent(const Z_String& name, const char* component, size_t length)
{
    return std::strncmp(name.Data(), component, length) == 0 && name.Data()[length] == '\0';
}

} // namespace

Z_PropertySearch::Z_PropertySearch(const Z_String& path, bool anyType, Z_Property::Z_PropertyType type)
    : m_path(path), m_anyType(anyType), m_type(type)
{}

const Z_Property* Z_PropertySearch::Find(const Z_Property& chain, int32_t depth)
{
    m_startDepth = depth;
    m_foundLevel = 0;
    return SearchChain(&chain, 0, depth);
}

// Scans the chain before entering its lists. A chain is always reached at
// the same depth (each list level takes one), so the depth need not be part
// of the pair; and a pair is only met again after its search gave nothing,
// since a found node ends the whole look-up.
const Z_Property* Z_PropertySearch::SearchChain(const Z_Property* chain, size_t offset, int32_t depth)
{
    if (!m_tried.emplace(chain, offset).second) {
        return nullptr;
    }
    const char* path = m_path.Data() + offset;
    const size_t length = m_path.Length() - offset;
    const char* dot = static_cast<const char*>(std::memchr(path, '.', length));
    const size_t firstLength = dot != nullptr ? static_cast<size_t>(dot - path) : length;
    for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
        ++m_visited;
        if (!NameIsComponent(node->Name(), path, firstLength)) {
            continue;
        }
        if (dot == nullptr) {
            if (!m_anyType && node->Type() != m_type) {
                return nullptr;
            }
            // Each list level takes one from the depth.
            m_foundLevel = m_startDepth - depth;
            return node;
        }
        if (depth != 0 && node->Children() != nullptr) {
            const Z_Property* found = SearchChain(node->Children(), offset + firstLength + 1, depth - 1);
            if (found != nullptr) {
                return found;
            }
        }
    }
    if (depth == 0) {
        return nullptr;
    }
    for (const Z_Property* node = chain; node != nullptr; node = node->Next()) {
        ++m_visited;
        if (node->Children() != nullptr) {
            const Z_Property* found = SearchChain(node->Children(), offset, depth - 1);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}
