#include "UTlVarEnum.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

UTlVarEnum::UTlVarEnum(int32_t index, int32_t number, bool circular, const char* const* names,
                       bool* available, const double* values)
{
    Init(index, number, circular, names, available, values);
}

// The maps are built before anything else changes: out of memory part way,
// the enumeration stays as it was, and the same call made again does it all.
void UTlVarEnum::Init(int32_t index, int32_t number, bool circular, const char* const* names, bool* available,
                      const double* values)
{
    const int32_t entries = std::max(number, 0);
    BuildMaps(values, entries);
    m_number = entries;
    m_circular = circular;
    m_names = names;
    m_available = available;
    m_values = values;
    m_value = std::clamp(index, 0, std::max(m_number - 1, 0));
}

// Built aside and then put in place whole: maps cleared and then built part
// way when memory ran out kept a few entries.
void UTlVarEnum::BuildMaps(const double* values, int32_t number)
{
    std::map<double, int32_t> valueToIndex;
    std::map<double, int32_t> reciprocalToIndex;
    std::vector<double> indexToValue;
    if (values != nullptr) {
        indexToValue.reserve(static_cast<size_t>(number));
        // emplace keeps the lower index where two entries share a key. The
        // inverses as to nearest: a caller's rounding mode would move them,
        // and the range table built on them, by a unit of the last place.
        for (int32_t i = 0; i < number; ++i) {
            const double value = values[i];
            valueToIndex.emplace(value, i);
            reciprocalToIndex.emplace(value == 0.0 ? 0.0 : UTlFunc::QuotientToNearest(1.0, value), i);
            indexToValue.push_back(value);
        }
    }
    m_valueToIndex.swap(valueToIndex);
    m_reciprocalToIndex.swap(reciprocalToIndex);
    m_indexToValue.swap(indexToValue);
}

bool UTlVarEnum::IsAvailable(int32_t index) const
{
    return IsIndex(index) && (m_available == nullptr || m_available[index]);
}

int32_t UTlVarEnum::Move(int32_t from, int32_t steps) const
{
    if (m_number <= 0 || steps == 0) {
        return from;
    }
    const int32_t direction = steps > 0 ? 1 : -1;
    int64_t remaining = std::min<int64_t>(std::llabs(int64_t{steps}), m_number);
    int32_t probe = from;
    int32_t result = from;
    for (int32_t tries = 0; tries < m_number && remaining > 0; ++tries) {
        probe += direction;
        if (probe < 0) {
            probe = m_circular ? m_number - 1 : 0;
        } else if (probe >= m_number) {
            probe = m_circular ? 0 : m_number - 1;
        }
        if (IsAvailable(probe)) {
            result = probe;
            --remaining;
        }
    }
    return result;
}

DDrStatus UTlVarEnum::Adapt(int32_t wanted)
{
    const int32_t clamped = std::clamp(wanted, 0, std::max(m_number - 1, 0));
    if (IsAvailable(clamped)) {
        m_value = clamped;
        return clamped == wanted ? DDrStatus() : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
    }
    const int32_t up = Move(clamped, 1);
    const int32_t down = Move(clamped, -1);
    int32_t upDistance = up - clamped;
    int32_t downDistance = clamped - down;
    if (m_circular) {
        upDistance += upDistance < 0 ? m_number : 0;
        downDistance += downDistance < 0 ? m_number : 0;
    }
    if (up == clamped) {
        m_value = down;
    } else if (down == clamped) {
        m_value = up;
    } else {
        // A tie goes to the higher entry.
        m_value = upDistance > downDistance ? down : up;
    }
    return MORVANE_WARN_SETUP_ADAPTED;
}

int32_t UTlVarEnum::FindClosestEnum(double value) const
{
    if (m_indexToValue.empty()) {
        return 0;
    }
    // Beyond the extreme values the nearest entry is an extreme one. Seen
    // from far beyond them, or from an infinity, every distance rounds to
    // the same value, and the tie would keep the first entry whatever its
    // value: an infinite full scale took the smallest one.
    size_t lowest = 0;
    size_t highest = 0;
    for (size_t index = 1; index < m_indexToValue.size(); ++index) {
        lowest = m_indexToValue[index] < m_indexToValue[lowest] ? index : lowest;
        highest = m_indexToValue[index] > m_indexToValue[highest] ? index : highest;
    }
    if (value >= m_indexToValue[highest]) {
        return static_cast<int32_t>(highest);
    }
    if (value <= m_indexToValue[lowest]) {
        return static_cast<int32_t>(lowest);
    }
    int32_t best = 0;
    double bestDistance = 0.0;
    bool found = false;
    for (size_t index = 0; index < m_indexToValue.size(); ++index) {
        const double distance = std::fabs(value - m_indexToValue[index]);
        if (!found || distance < bestDistance) {
            best = static_cast<int32_t>(index);
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}

double UTlVarEnum::ConvertToDouble(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_indexToValue.size()
               ? m_indexToValue[static_cast<size_t>(index)]
               : 0.0;
}

const char* UTlVarEnum::ConvertToString(int32_t index) const
{
    if (m_names == nullptr || !IsIndex(index) || m_names[index] == nullptr) {
        return "";
    }
    return m_names[index];
}

int32_t UTlVarEnum::GetNbrAvailable() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_number; ++i) {
        count += IsAvailable(i) ? 1 : 0;
    }
    return count;
}

DDrStatus UTlVarEnum::SetAvailable(int32_t index, bool flag, bool* changed)
{
    if (m_available == nullptr || !IsIndex(index)) {
        if (changed != nullptr) {
            *changed = false;
        }
        return DDrStatus();
    }
    const bool flagChanged = m_available[index] != flag;
    // The maps first, as in Init: a flag stored before them made the same
    // change, asked again once memory was back, one with nothing to do.
    if (flagChanged) {
        BuildMaps(m_values, m_number);
    }
    m_available[index] = flag;
    DDrStatus status;
    if (!IsAvailable(m_value)) {
        status = Adapt(m_value);
    }
    if (changed != nullptr) {
        *changed = flagChanged || status.GetCode() == MORVANE_WARN_SETUP_ADAPTED;
    }
    return status;
}

DDrStatus UTlVarEnum::SetAvailable(bool* available, bool* changed, bool force)
{
    if (available == m_available && !force) {
        if (changed != nullptr) {
            *changed = false;
        }
        return DDrStatus();
    }
    // A missing array stands for every entry available.
    bool differ = force;
    for (int32_t i = 0; i < m_number && !differ; ++i) {
        differ = (m_available == nullptr || m_available[i]) != (available == nullptr || available[i]);
    }
    if (differ) {
        BuildMaps(m_values, m_number);
    }
    m_available = available;
    DDrStatus status;
    if (available != nullptr && !IsAvailable(m_value)) {
        status = Adapt(m_value);
    }
    if (changed != nullptr) {
        *changed = differ || status.GetCode() == MORVANE_WARN_SETUP_ADAPTED;
    }
    return status;
}
