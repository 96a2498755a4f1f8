#pragma once

#include "IC_ServerIdentity.h"

#include <QList>
#include <QObject>

#include <cstdint>

// The servers a client knows, one list per process. It counts its changes
// so that hosts can poll them, and signals them to its listeners.
class IC_ServerList : public QObject
{
    Q_OBJECT

public:
    static IC_ServerList* TheServerList();
    static void Delete();

    // Appends a copy unless an equal identity is listed; neither signals.
    void Add(const IC_ServerIdentity& identity);
    void Remove(const IC_ServerIdentity& identity);
    void Remove(const QString& name);

    // The first identity with that address, valid until the list changes.
    const IC_ServerIdentity* findServer(const QString& address) const;
    QList<IC_ServerIdentity> List() const { return m_servers; }
    // Replaces the list (signalling, then counting) unless it is equal
    // element by element.
    void Store(const QList<IC_ServerIdentity>& servers);
    void Update();

    int32_t NbrServer() const { return static_cast<int32_t>(m_servers.size()); }
    int32_t ChangeCounter() const { return m_changeCounter; }
    // Copies the name at that index as Latin-1 text, cut to the buffer's
    // size with its terminating zero; nothing for an index outside the list
    // or a buffer that holds nothing.
    void ServerName(int32_t index, char* buffer, int32_t size) const;
    int32_t ServerPort(int32_t index) const;

    // The option text the in-process server reads at its start; it
    // outlives the list.
    static void SetServerOptions(const char* text);
    static const char* ServerOptions();

signals:
    void sig_Refresh();

private:
    IC_ServerList() = default;
    ~IC_ServerList() override = default;
    bool Holds(int32_t index) const { return index >= 0 && index < NbrServer(); }
    void Changed();

    int32_t m_changeCounter = 0;
    QList<IC_ServerIdentity> m_servers;
    static IC_ServerList* s_theServerListP;
};
