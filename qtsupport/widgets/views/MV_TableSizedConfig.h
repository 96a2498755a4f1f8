#pragma once

#include "MV_TableHeaderConfig.h"

#include <QSettings>

// A header configuration with a size under the key: the default when the
// tree carries none at depth 1 or 2, and the value a settings store
// without one restores.
template <const char* Key, int32_t Default, int32_t Restored>
class MV_TableSizedConfig : public MV_TableHeaderConfig
{
public:
    explicit MV_TableSizedConfig(const Z_String& name) : MV_TableHeaderConfig(name)
    {
        AddIntegerIfMissing(Key, Default);
    }
    MV_TableSizedConfig(const Z_String& name, const QString& label) : MV_TableHeaderConfig(name, label)
    {
        AddIntegerIfMissing(Key, Default);
    }
    MV_TableSizedConfig(const Z_String& name, const Z_Property& tree) : MV_TableHeaderConfig(name, tree)
    {
        AddIntegerIfMissing(Key, Default);
    }

    void SaveSettings(QSettings& settings) override
    {
        MV_TableHeaderConfig::SaveSettings(settings);
        SaveInteger(settings, Key, IntegerOr(Key, -1));
    }

    // A stored 0 leaves the size as it is.
    void RestoreSettings(QSettings& settings) override
    {
        MV_TableHeaderConfig::RestoreSettings(settings);
        ReplaceSize(Key, RestoredInteger(settings, Key, Restored));
    }
};
