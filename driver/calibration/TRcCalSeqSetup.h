#pragma once

#include "DDrStatus.h"
#include "TRcCalSeqSetupItem.h"

#include <cstdint>
#include <list>
#include <set>

class TRcCalDescA;
class TRcCalibratorMeasuresA;

// The acquisition settings of one calibration step, one per setting, kept
// in the order they are applied; the maps read their keys from them.
class TRcCalSeqSetup
{
public:
    // A tag for whoever builds the setup; nothing in a sequence reads it.
    using Level = int32_t;
    static constexpr Level LevelNew = 0;
    static constexpr Level LevelCopy = 6;

    TRcCalSeqSetup() = default;
    TRcCalSeqSetup(const TRcCalSeqSetup& other);
    TRcCalSeqSetup(const TRcCalSeqSetup& other, const Level& newLevel);
    TRcCalSeqSetup& operator=(const TRcCalSeqSetup& other);

    // A setting already present keeps its first value.
    void Add_s32(const TRcCalSeqSetupItem::Attribute& attribute, const int32_t& value);
    void Add_f64(const TRcCalSeqSetupItem::Attribute& attribute, const double& value);
    // Drops the setting's items of the old value and applies the new value
    // last.
    void Replace_s32(const TRcCalSeqSetupItem::Attribute& attribute, const int32_t& oldValue,
                     const int32_t& newValue);
    // -1000 and 0.0 for an absent setting.
    int32_t Get_s32(const TRcCalSeqSetupItem::Attribute& attribute) const;
    double Get_f64(const TRcCalSeqSetupItem::Attribute& attribute) const;

    // Applies the settings in order through the measurement service. A
    // channel setting that names no channel of the board is skipped; the
    // statuses of the settings are not collected.
    DDrStatus Execute(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc) const;

    Level GetLevel() const { return level; }
    const std::list<TRcCalSeqSetupItem>& GetItems() const { return items; }

    Level level = LevelNew;

private:
    void Add(const TRcCalSeqSetupItem& item);
    const TRcCalSeqSetupItem* Find(const TRcCalSeqSetupItem::Attribute& attribute) const;

    std::list<TRcCalSeqSetupItem> items;
    std::set<TRcCalSeqSetupItem> index;
};
