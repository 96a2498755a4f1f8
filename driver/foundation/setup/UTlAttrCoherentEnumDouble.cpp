#include "UTlAttrCoherentEnumDouble.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "UTlNearestRounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lifts the lower bound of a coerced range just above the boundary, which
// belongs to the entry below.
constexpr double CoercedBoundaryOffset = 1e-10;
// The upper bound of the last coerced range, as a multiple of its value.
constexpr double CoercedLastRangeFactor = 10000.0;

// The inverses, the distances and the range table's boundaries are worked
// out as to nearest: in a caller's rounding mode the rate of a period of
// 8e5 s read 1.2499999999999999e-06 for 1.25e-06, the boundaries moved as
// far, and a rate written halfway between two took the other one.
double ReciprocalOrZero(double value)
{
    return value == 0.0 ? 0.0 : UTlFunc::QuotientToNearest(1.0, value);
}

// A rate of 0 stands for an endless interval: searched as 0 it took the
// shortest interval, the entry farthest from it, where a rate just above 0
// and the range table both take the longest one.
double ReciprocalOrInfinity(double value)
{
    return value == 0.0 ? HUGE_VAL : UTlFunc::QuotientToNearest(1.0, value);
}

} // namespace

UTlAttrCoherentEnumDouble::UTlAttrCoherentEnumDouble(const char* name, MvAttrAccess access,
                                                     MvAttrCategory category, int32_t number, bool inverse,
                                                     const char* alias1, const char* alias2,
                                                     const char* alias3)
    : Body(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3), m_inverse(inverse)
{
    InitRangeTable(m_table, m_entries, IVI_VAL_COERCED, false);
}

UTlAttrCoherentEnumDouble::UTlAttrCoherentEnumDouble(const UTlAttrCoherentEnumDouble& other)
    : Body(), m_inverse(other.m_inverse)
{
    Copy(other);
    CopyCoherent(other);
    // The copied descriptor tells of a range table: the copy carries one.
    std::copy(std::begin(other.m_entries), std::end(other.m_entries), std::begin(m_entries));
    m_table = other.m_table;
    m_table.rangeValues = m_entries;
}

double UTlAttrCoherentEnumDouble::Get() const
{
    return ConvertToDouble(m_var.Get());
}

double UTlAttrCoherentEnumDouble::Get(const UTlVar::Status& status) const
{
    return ConvertToDouble(m_var.Get(status));
}

DDrStatus UTlAttrCoherentEnumDouble::Set(double value, const Consistency& consistency)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    if (std::isnan(value)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    if (consistency.GetLevel() == Consistency::SetOnly) {
        return m_var.Set(NearestEntry(value));
    }
    DDrStatus status = UpdateByMode(m_var.Set(FindClosestEnum_AttrIF(value)), consistency);
    MarkAdapted(status, RealsDiffer(Get(), value));
    return status;
}

DDrStatus UTlAttrCoherentEnumDouble::CallUserCallBack()
{
    DDrStatus status;
    if (IsStringCompatible()) {
        status = m_stringCallBacks.Call(GetAttrDesc(), GetAsString());
    }
    status.KeepWorse(UTlAttrDoubleA::CallUserCallBack());
    return status;
}

void UTlAttrCoherentEnumDouble::Init(int32_t index, int32_t number, bool circular, const char* const* names,
                                     bool* available, const double* values)
{
    m_var.Init(index, number, circular, names, available, values);
    FillIVITable();
}

int32_t UTlAttrCoherentEnumDouble::GetEnum(const UTlVar::Status& status) const
{
    return m_var.Get(status);
}

DDrStatus UTlAttrCoherentEnumDouble::SetEnum(int32_t index)
{
    return m_var.Set(index);
}

DDrStatus UTlAttrCoherentEnumDouble::SetString(const char* text, const Consistency& consistency)
{
    if (text == nullptr || !m_var.HasNames()) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    for (int32_t index = 0; index < m_var.GetNbrEnum(); ++index) {
        const char* name = m_var.ConvertToString(index);
        if (*name != '\0' && std::strcmp(name, text) == 0) {
            DDrStatus status = SetEnum(index);
            if (consistency.GetLevel() != Consistency::SetOnly) {
                status = UpdateByMode(status, consistency);
            }
            MarkAdapted(status, m_var.Get() != index);
            return status;
        }
    }
    return MORVANE_ERROR_ATTR_INVALID_VALUE;
}

DDrStatus UTlAttrCoherentEnumDouble::SetAvailable(int32_t index, bool flag, bool* changed)
{
    const int32_t previous = m_var.Get();
    DDrStatus status = m_var.SetAvailable(index, flag, changed);
    FillIVITable();
    if (m_var.Get() != previous) {
        status.KeepWorse(CallUserCallBack());
    }
    return status;
}

DDrStatus UTlAttrCoherentEnumDouble::SetAvailable(bool* available, bool* changed)
{
    bool variableChanged = false;
    DDrStatus status = m_var.SetAvailable(available, &variableChanged, false);
    if (changed != nullptr) {
        *changed = variableChanged;
    }
    if (!variableChanged) {
        return status;
    }
    FillIVITable();
    status.KeepWorse(CallUserCallBack());
    return status;
}

double UTlAttrCoherentEnumDouble::ConvertToDouble(int32_t index) const
{
    const double value = m_var.ConvertToDouble(index);
    return m_inverse ? ReciprocalOrZero(value) : value;
}

const char* UTlAttrCoherentEnumDouble::ConvertToString(int32_t index) const
{
    return m_var.ConvertToString(index);
}

const char* UTlAttrCoherentEnumDouble::GetAsString() const
{
    return m_var.ConvertToString(m_var.Get());
}

int32_t UTlAttrCoherentEnumDouble::GetNbrEnum() const
{
    return m_var.GetNbrEnum();
}

bool UTlAttrCoherentEnumDouble::IsStringCompatible() const
{
    return m_var.HasNames();
}

DDrStatus UTlAttrCoherentEnumDouble::SetAttrCallBackString(MvAttrCallBackString callBack, void* user)
{
    if (callBack == nullptr) {
        m_stringCallBacks.Clear();
    } else {
        m_stringCallBacks.Add(callBack, user);
    }
    return DDrStatus();
}

DDrStatus UTlAttrCoherentEnumDouble::Mod(int32_t steps)
{
    return m_var.Mod(steps);
}

int32_t UTlAttrCoherentEnumDouble::FindClosestEnum(double value) const
{
    return m_var.FindClosestEnum(value);
}

// The nearest entry over the whole table. A value halfway between two
// entries takes the one of the smaller value, as the range table does, whose
// boundary between two entries belongs to the lower one. The enumeration's
// own search keeps the lower index: on a table that runs downwards
// (sparsing factors) or in no order (bandwidth limits) a request stored
// while updates waited came out as the larger entry, where the same request
// applied at once gave the smaller one. The distances are those of the
// attribute's values, as the range table's boundaries are: with the inverse
// flag a rate of 0.7 between the rates 0.5 and 1 took the rate 1, whose
// period 1 is nearer its period 1.43 than the period 2 is, where the same
// rate applied at once took 0.5. An entry of value 0 (the bandwidth limit 0
// is no limit at all) covers 0 alone, as in the range table: a positive
// request near 0 takes the smallest positive entry rather than none. Only
// between the extremes: beyond them every distance may round alike.
int32_t UTlAttrCoherentEnumDouble::NearestEntry(double value) const
{
    const UTlNearestRounding rounding;
    // A rate below 0 is slower than any, as the range table takes it: its
    // negative period was nearest the shortest one.
    const double key = m_inverse ? ReciprocalOrInfinity(std::max(value, 0.0)) : value;
    const int32_t closest = m_var.FindClosestEnum(key);
    const std::map<double, int32_t>& values = m_var.GetValueMap();
    if (values.empty() || !(key > values.begin()->first && key < values.rbegin()->first)) {
        return closest;
    }
    const bool positive = value > 0.0;
    int32_t nearest = -1;
    double distance = 0.0;
    for (int32_t index = 0; index < m_var.GetNbrEnum(); ++index) {
        const double entry = ConvertToDouble(index);
        if (positive && entry == 0.0) {
            continue;
        }
        const double gap = rounding.Pass(std::fabs(rounding.Pass(value) - rounding.Pass(entry)));
        if (nearest < 0 || gap < distance || (gap == distance && entry < ConvertToDouble(nearest))) {
            nearest = index;
            distance = gap;
        }
    }
    return nearest >= 0 ? nearest : closest;
}

const std::map<double, int32_t>& UTlAttrCoherentEnumDouble::KeyMap() const
{
    return m_inverse ? m_var.GetReciprocalMap() : m_var.GetValueMap();
}

int32_t UTlAttrCoherentEnumDouble::FindClosestEnum_AttrIF(double value) const
{
    if (m_var.GetValueMap().empty()) {
        return 0;
    }
    double key = value;
    for (const IviRangeTableEntry& entry : m_entries) {
        if (IsEndEntry(entry)) {
            break;
        }
        if (entry.coercedValue == value || entry.maxValue >= value) {
            key = entry.coercedValue;
            break;
        }
    }
    const std::map<double, int32_t>& keys = KeyMap();
    const auto found = keys.find(key);
    return found != keys.end() ? found->second : keys.rbegin()->second;
}

void UTlAttrCoherentEnumDouble::FillIVITable()
{
    const UTlNearestRounding rounding;
    const bool named = m_var.HasNames();
    int32_t count = 0;
    double previous = 0.0;
    for (const auto& [key, index] : KeyMap()) {
        if (count == MaxTableEntries) {
            break;
        }
        if (!m_var.IsAvailable(index)) {
            continue;
        }
        const double point = rounding.Pass(key);
        const double halfGap = previous != 0.0 ? rounding.Pass((point - previous) / 2) : 0.0;
        IviRangeTableEntry& entry = m_entries[count];
        if (count >= 1) {
            m_entries[count - 1].maxValue = rounding.Pass(previous + halfGap);
            entry.discreteOrMinValue = previous != 0.0
                                           ? rounding.Pass(point - halfGap + CoercedBoundaryOffset)
                                           : CoercedBoundaryOffset;
        } else {
            entry.discreteOrMinValue = 0.0;
        }
        entry.maxValue = rounding.Pass(point * CoercedLastRangeFactor);
        entry.coercedValue = key;
        entry.cmdString = CommandText(named ? m_var.ConvertToString(index) : m_ViStringEmpty);
        entry.cmdValue = 0;
        previous = point;
        ++count;
    }
    m_entries[count] = EndEntry();
    if (named) {
        GetAttrDesc()->hasStringValue = VI_TRUE;
    }
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
