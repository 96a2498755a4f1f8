#pragma once

#include "UTlVar.h"

#include <map>
#include <vector>

class DDrStatus;

// A choice among a fixed number of entries, held as the index of the chosen
// entry. An entry is available when there is no availability array or its
// flag is true. Names, availability flags and real values are the caller's
// arrays, which must outlive the variable; SetAvailable writes the flags.
class UTlVarEnum : public UTlVar
{
public:
    UTlVarEnum(int32_t index = 0, int32_t number = 1, bool circular = false,
               const char* const* names = nullptr, bool* available = nullptr, const double* values = nullptr);

    // Clamps the index to the entries without regard to availability.
    void Init(int32_t index, int32_t number, bool circular, const char* const* names, bool* available,
              const double* values);
    DDrStatus Adapt(int32_t wanted);
    // The index reached by moving over that many available entries; the
    // variable is not changed.
    int32_t Move(int32_t from, int32_t steps) const;
    int32_t FindClosestEnum(double value) const;
    double ConvertToDouble(int32_t index) const;
    const char* ConvertToString(int32_t index) const;
    int32_t GetNbrAvailable() const;
    DDrStatus SetAvailable(int32_t index, bool flag, bool* changed = nullptr);
    DDrStatus SetAvailable(bool* available, bool* changed = nullptr, bool force = false);

    int32_t Get() const { return m_value; }
    int32_t GetNbrEnum() const { return m_number; }
    bool IsCircular() const { return m_circular; }
    bool HasNames() const { return m_names != nullptr; }
    bool IsAvailable(int32_t index) const;
    bool* GetAvailable() const { return m_available; }
    const std::map<double, int32_t>& GetValueMap() const { return m_valueToIndex; }
    const std::map<double, int32_t>& GetReciprocalMap() const { return m_reciprocalToIndex; }

protected:
    int32_t m_value = 0;

private:
    bool IsIndex(int32_t index) const { return index >= 0 && index < m_number; }
    void BuildMaps(const double* values, int32_t number);

    int32_t m_number = 1;
    bool m_circular = false;
    const char* const* m_names = nullptr;
    bool* m_available = nullptr;
    const double* m_values = nullptr;
    std::map<double, int32_t> m_valueToIndex;
    std::map<double, int32_t> m_reciprocalToIndex;
    // The values by index, as they were when the enumeration was set up:
    // every conversion of a full scale to volts reads one.
    std::vector<double> m_indexToValue;
};
