#pragma once

#include "IS_Definitions.h"
#include "MvExport.h"
#include "SC_InstrumentState.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class MVP_AttributeRange;
class SC_Identity;
class SC_IInstrument;
class SC_IServer;
class SC_InstrumentSetup;
class Z_Property;

// The client's model of one instrument of a connected server, built from
// its "instrumentConfig" node: index, names, identities, the instrument
// wrapper of its server, its instrument setup and last state. Its requests
// carry the index; a few are refused locally while the instrument is
// locked. A description without "identity" reads as an empty identity: no
// channels, no inputs, class 0. At most 1024 channels and 1024 external
// inputs are listed, whatever the identity's counts say.
class MV_EXPORT SC_InstrumentConfiguration
{
public:
    SC_InstrumentConfiguration(SC_IInstrument* instrument, const Z_Property& description);
    SC_InstrumentConfiguration(const SC_InstrumentConfiguration&) = delete;
    SC_InstrumentConfiguration& operator=(const SC_InstrumentConfiguration&) = delete;
    ~SC_InstrumentConfiguration();

    int32_t Index() const { return m_index; }
    QString Name() const { return m_name; }
    QString IdentityName() const { return m_identityName; }
    QString ClassText() const { return m_classText; }
    QString BusText() const { return m_busText; }
    int32_t Id() const { return m_id; }
    int32_t Slaves() const { return m_slaves; }
    SC_InstrumentSetup* Setup() const { return m_setup; }
    SC_InstrumentState State() const { return m_state; }
    SC_IInstrument* Instrument() const { return m_instrument; }
    SC_IServer* Server() const;
    // The state poll's new tree.
    void SetStateProperty(std::unique_ptr<Z_Property> tree);
    // Whether the configuration changed between the last two trees the poll
    // handed over, whatever state reads came between them.
    bool IsConfigChangedSincePoll() const { return m_configChangedSincePoll; }
    // -1: the instrument's own identity; otherwise the module's.
    const SC_Identity* Identity(int32_t module) const;
    bool IsSingleShotCapable() const;
    QString ConnectorName(const QString& subResource) const;

    QString ChannelName(int32_t channel) const;
    QString ExternalName(int32_t input) const;
    QString SubResourceName(const QString& subResource) const;
    QString InstrumentResourceName(int32_t module, bool showServer) const;
    QString ChannelResourceName(const QString& resource, bool showServer);
    QString ChannelLabel(const QString& subResource);
    QString ChannelLabel(int32_t channel);
    QStringList ChannelLabels();
    QStringList ChannelNames(bool channels, bool externals, bool onlyEnabled);
    QStringList DisabledChannelNames();
    bool HasEnabledChannels();
    bool IsChannelEnabled(const QString& resource);
    Z_Property& WriteDescription(Z_Property& tree);
    // Expires with this configuration: a listener of a request's busy mark
    // may end the library or drop the server, which deletes it, and a walk
    // of several requests must stop there.
    std::weak_ptr<const bool> Life() const { return m_life; }

    int32_t Stop();
    int32_t Continue();
    int32_t Calibrate(bool fast);
    int32_t Unlock();
    int32_t LockFrontPanel(bool lock);
    int32_t InstrumentFinder(int32_t value);
    int32_t GetRecoveryInfo(QString& information);
    int32_t SetRecoveryInfo(const QString& information);
    int32_t Run(IS_Definitions::RunMode mode);
    int32_t SetActiveStateMachine(IS_Definitions::StateMachine machine);

    bool AttributesList(QStringList& names);
    bool GetAttrValues(const QStringList& names, QStringList& values);
    bool GetAttrRanges(const QStringList& names, QStringList& ranges);
    bool GetAttrValue(const QString& name, QString& value);
    bool SetAttrValue(const QString& name, const QString& value);
    bool SetAttrValueOn(const QStringList& resources, const QString& name, const QString& value);
    bool ReadAttrRange(const QStringList& prefixes, const QString& name, MVP_AttributeRange& range);
    // Throws Z_Exception on a configuration the setup classes refuse.
    bool ReadConfiguration();

    int32_t ReadState();
    int32_t RefreshState(SC_InstrumentState& state);
    int32_t AutoSetup(const QStringList& resources);
    int32_t SendSetup();
    int32_t SetSetup(SC_InstrumentSetup* setup);

private:
    // One request; a written "name" is read back as the identity name.
    bool SetAttrValues(const QStringList& names, const QStringList& values);
    // Reads the instrument's name back into the identity name; the request's
    // status.
    int32_t ReadName();
    const SC_Identity& IdentityOrEmpty() const;
    QString ServerName() const;
    void ReadConnectorNames();

    int32_t m_index = -1;
    QString m_name;
    QString m_identityName;
    QString m_classText;
    QString m_busText;
    int32_t m_id = 0;
    int32_t m_slaves = 0;
    SC_IInstrument* m_instrument;
    SC_InstrumentSetup* m_setup = nullptr;
    std::unique_ptr<SC_Identity> m_identity;
    // In insertion order; a number given twice keeps both, a look-up finds
    // the last.
    std::vector<std::pair<int32_t, std::unique_ptr<SC_Identity>>> m_modules;
    SC_InstrumentState m_state;
    // The configuration counter of the last tree the poll handed over (of
    // the first state read before any poll); null without one.
    QString m_polledCounter;
    bool m_configChangedSincePoll = false;
    std::vector<std::pair<QString, QString>> m_connectorNames;
    std::shared_ptr<const bool> m_life = std::make_shared<const bool>(true);
};
