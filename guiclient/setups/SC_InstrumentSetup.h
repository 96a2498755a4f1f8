#pragma once

#include "MvExport.h"
#include "SC_SetupA.h"

#include <QList>

class SC_ChannelSetup;
class SC_TimebaseSetup;
class SC_TriggerSetup;
class SC_TriggerSourceSetup;

// The settings of a whole instrument: one channel setup per channel
// position (from 1), a timebase setup and a trigger setup, all shared with
// other instrument setups.
class MV_EXPORT SC_InstrumentSetup : public SC_SetupA
{
public:
    SC_InstrumentSetup();
    SC_InstrumentSetup(const Z_Property& configuration, const QString& name,
                       const QList<SC_ChannelSetup*>& channels, SC_TimebaseSetup* timebase,
                       SC_TriggerSetup* trigger);
    // Copies the other (name with "*", origin 0) and shares its parts.
    SC_InstrumentSetup& operator=(const SC_InstrumentSetup& other);

    // The instrument setup for this definition node: the current setup
    // when it is deeply equal, else the one the manager holds; null when
    // the node is not a meta node or has no children.
    static SC_InstrumentSetup* instantiate(const Z_Property& root, const Z_Property& definition,
                                           const QString& name, int32_t origin, SC_InstrumentSetup* current);

    int32_t ChannelCount() const { return static_cast<int32_t>(m_channels.size()); }
    SC_ChannelSetup* ChannelSetup(int32_t position) const;
    bool InsertChannelSetup(int32_t position, SC_ChannelSetup* setup);
    QString ChannelSetupName(int32_t position) const;
    SC_TimebaseSetup* TimebaseSetup() const { return m_timebase; }
    void SetTimebaseSetup(SC_TimebaseSetup* setup) { m_timebase = setup; }
    SC_TriggerSetup* TriggerSetup() const { return m_trigger; }
    void SetTriggerSetup(SC_TriggerSetup* setup) { m_trigger = setup; }
    SC_TriggerSourceSetup* TriggerSourceSetup(const QString& key) const;

    bool UsesChannelSetup(const QString& name) const;
    bool UsesTimebaseSetup(const QString& name) const;
    bool UsesTriggerSetup(const QString& name) const;
    bool UsesTriggerSourceSetup(const QString& name) const;
    bool References(const QString& className, const QString& name) const;

    bool IsEqualDeep(const SC_InstrumentSetup& other) const;
    void SetOrigin(int32_t origin) override;
    QString Description() const override;
    Z_Property& WriteInto(Z_Property& target, Z_Property& lookup) const override;

private:
    QList<SC_ChannelSetup*> m_channels;
    SC_TimebaseSetup* m_timebase = nullptr;
    SC_TriggerSetup* m_trigger = nullptr;
};
