#pragma once

#include "Z_Property.h"

#include <QString>

class QSettings;

// The description of one row or column of a table: a meta property named
// after the entry, holding its labels and tooltips in two languages
// ("label", "label_fr", "tooltip", "tooltip_fr"), its position "pos" (-1:
// none yet) and whether it is shown ("show"). Look-ups search the whole
// depth of the tree, so a wrapped tree that carries the keys serves as well.
class MV_TableHeaderConfig : public Z_Property
{
public:
    explicit MV_TableHeaderConfig(const Z_String& name);
    MV_TableHeaderConfig(const Z_String& name, const QString& label);
    // A meta property of that name around a copy of the tree.
    MV_TableHeaderConfig(const Z_String& name, const Z_Property& tree);
    ~MV_TableHeaderConfig() override;

    // Into (from) the group named after the entry, below the settings'
    // current group; restoring changes only keys the tree carries.
    virtual void SaveSettings(QSettings& settings);
    virtual void RestoreSettings(QSettings& settings);

    QString Name() const;

    // The keys of the texts in the current language, for the process.
    static const QString& LabelKey();
    static const QString& TooltipKey();
    static void SetTextKeys(const QString& suffix);

    // The first child of that name at any depth, when it has that type.
    const Z_Property* Child(const char* key, Z_PropertyType type) const;
    Z_Property* Child(const char* key, Z_PropertyType type);

    int32_t IntegerOr(const char* key, int32_t fallback) const;
    // A size of 0 is ignored.
    void ReplaceSize(const char* key, int32_t value);

protected:
    // The integer at the key when the tree has no child of that name at
    // depth 1 or 2.
    void AddIntegerIfMissing(const char* key, int32_t value);
    void SaveInteger(QSettings& settings, const char* key, int32_t value) const;

    int32_t RestoredInteger(QSettings& settings, const char* key, int32_t fallback) const;

private:
    void AddKeys(const QString& label);
};

QString MV_PropertyLabel(const MV_TableHeaderConfig& config);
void MV_SetPropertyText(MV_TableHeaderConfig& config, const QString& text);
// With the name: " [<i>name</i>]" before the first "<br>" of the tooltip.
QString MV_HeaderTooltip(const MV_TableHeaderConfig& config, bool withName);
void MV_SetPropertyTooltip(MV_TableHeaderConfig& config, const QString& text);
bool MV_PropertyShow(const MV_TableHeaderConfig& config);
void MV_SetPropertyShow(MV_TableHeaderConfig& config, bool show);
int MV_PropertyPos(const MV_TableHeaderConfig& config);
void MV_SetPropertyPos(MV_TableHeaderConfig& config, int pos);
int MV_PropertyHeight(const MV_TableHeaderConfig& config);
int MV_PropertyWidth(const MV_TableHeaderConfig& config);
// A value of 0 is ignored.
void MV_SetPropertyHeight(MV_TableHeaderConfig& config, int height);
void MV_SetPropertyWidth(MV_TableHeaderConfig& config, int width);
// "" for the texts "label" and "tooltip", "_fr" for the French ones; other
// suffixes name keys no configuration carries.
void MV_SetHeaderTextLanguage(const QString& suffix);
