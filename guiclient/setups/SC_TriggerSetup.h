#pragma once

#include "MvExport.h"
#include "SC_SetupA.h"

#include <QList>
#include <QPair>
#include <QStringList>

class SC_TriggerSourceSetup;

// The settings of a trigger, with its trigger source setups by source key.
// The entries keep their insertion order; a key may be given twice, and a
// look-up finds the entry inserted last. The source setups are shared.
class MV_EXPORT SC_TriggerSetup : public SC_SetupA
{
public:
    using Entry = QPair<QString, SC_TriggerSourceSetup*>;

    SC_TriggerSetup();
    SC_TriggerSetup(const Z_Property& configuration, const QString& name, const QList<Entry>& sources);
    SC_TriggerSetup& operator=(const SC_TriggerSetup& other);

    // The trigger setup the manager holds for this definition node.
    static SC_TriggerSetup* instantiate(const Z_Property& root, const Z_Property& definition,
                                        const QString& name, int32_t origin);

    SC_TriggerSourceSetup* TriggerSourceSetup(const QString& key) const;
    void SetTriggerSourceSetup(SC_TriggerSourceSetup* setup, const QString& key);
    bool UsesTriggerSourceSetup(const QString& name) const;
    QStringList TriggerSourceNames() const;
    QStringList TriggerSourceKeys() const;
    const QList<Entry>& Sources() const { return m_sources; }

    bool IsEqualDeep(const SC_TriggerSetup& other) const;
    void SetOrigin(int32_t origin) override;
    QString Description() const override;
    Z_Property& WriteInto(Z_Property& target, Z_Property& lookup) const override;

private:
    QList<Entry> m_sources;
};
