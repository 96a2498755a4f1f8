#pragma once

#include "IS_Definitions.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class IC_IServer;
class IS_InstrumentServer;

// The proxy of the instruments of one server: each request names the
// instrument by the server's identifier, calls the linked server's service
// and gives its reply text unchanged. Without a link a request answers
// "Not connected"; no exception leaves a request.
class IC_IInstrument
{
public:
    // The link is the server proxy's bound server, null while it is unbound.
    explicit IC_IInstrument(IC_IServer* server);
    IC_IInstrument(const IC_IInstrument& other) = default;
    IC_IInstrument& operator=(const IC_IInstrument& other) = default;
    virtual ~IC_IInstrument();

    // Takes the link again, after the server proxy connected.
    void Connect(IC_IServer* server);

    virtual QString Identity(int32_t id);
    virtual QString Configuration(int32_t id);
    virtual QString Configure(int32_t id, const QString& configuration);
    // Always empty: the names list is emptied and filled, the status dropped.
    virtual QString AttributesList(int32_t id, QStringList& names);
    virtual QString GetAttrRanges(int32_t id, const QStringList& names, QStringList& ranges);
    virtual QString GetAttrValues(int32_t id, const QStringList& names, QStringList& values);
    virtual QString SetAttrValues(int32_t id, const QStringList& names, const QStringList& values);
    virtual QString SetActiveStateMachine(int32_t id, IS_Definitions::StateMachine machine);
    virtual QString Calibrate(int32_t id, bool fast);
    virtual QString AutoSetup(int32_t id, IS_Definitions::AutoSetupMode mode, int32_t channel);
    virtual QString Run(int32_t id, IS_Definitions::RunMode mode);
    virtual QString Stop(int32_t id);
    virtual QString Continue(int32_t id);
    virtual QString InstrumentFinder(int32_t id, int32_t value);
    // The in-process caller is client 0, which has every right: both are
    // inert.
    virtual QString SetAccessMode(int32_t id, IS_Definitions::AccessMode mode, bool force);
    virtual QString GetAccessMode(int32_t id);
    virtual QString State(int32_t id);
    virtual QString GetRecoveryInfo(int32_t id);
    virtual QString SetRecoveryInfo(int32_t id, const QString& text);
    virtual QString Unlock(int32_t id);
    virtual QString LockFrontPanel(int32_t id, bool lock);

private:
    template <typename Service> QString Request(int32_t line, Service service);

    IS_InstrumentServer* m_server = nullptr;
};
