#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

// One instrument to create without hardware: its model name, its simulation
// option texts and the number of modules joined into it.
class IS_InstrumentDefinition
{
public:
    IS_InstrumentDefinition() = default;
    IS_InstrumentDefinition(const QString& name, const QStringList& options, int32_t modules);
    IS_InstrumentDefinition(const IS_InstrumentDefinition& other) = default;
    IS_InstrumentDefinition& operator=(const IS_InstrumentDefinition& other) = default;
    virtual ~IS_InstrumentDefinition();

    const QString& Name() const { return m_name; }
    const QStringList& Options() const { return m_options; }
    int32_t NbrModules() const { return m_modules; }

    // By the name's first letter, case-sensitive: the generator family's
    // "Z" gives 4, the time-to-digital family's "J" 3, anything else 1.
    int32_t Class() const;

private:
    QString m_name;
    QStringList m_options;
    int32_t m_modules = 1;
};

Q_DECLARE_METATYPE(IS_InstrumentDefinition)
