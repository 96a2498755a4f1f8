#include "IC_ServerList.h"

#include "IC_ProcessEnd.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <string>

IC_ServerList* IC_ServerList::s_theServerListP = nullptr;

namespace {
// Kept until the process ends, since the server may read it at any start,
// also from a thread that runs while exit destroys the statics; deleted when
// the library is unloaded.
std::string*& KeptOptionsSlot()
{
    static std::string* options = nullptr;
    return options;
}

// The handler is entered by the first kept text, so in the host's run.
[[gnu::destructor]] void DeleteKeptOptionsAtUnload()
{
    if (IC_ProcessEnd::Reached())
        return;
    delete KeptOptionsSlot();
    KeptOptionsSlot() = nullptr;
}
} // namespace

IC_ServerList* IC_ServerList::TheServerList()
{
    if (s_theServerListP == nullptr)
        s_theServerListP = new IC_ServerList();
    return s_theServerListP;
}

void IC_ServerList::Delete()
{
    delete s_theServerListP;
    s_theServerListP = nullptr;
}

void IC_ServerList::Add(const IC_ServerIdentity& identity)
{
    if (std::none_of(m_servers.crbegin(), m_servers.crend(),
                     [&](const IC_ServerIdentity& listed) { return listed == identity; }))
        m_servers.append(identity);
}

void IC_ServerList::Remove(const IC_ServerIdentity& identity)
{
    // The identity may be one of the list's own (findServer's): the entries
    // that follow move into its place as the equal ones go.
    const IC_ServerIdentity removed = identity;
    m_servers.removeIf([&](const IC_ServerIdentity& listed) { return listed == removed; });
}

void IC_ServerList::Remove(const QString& name)
{
    m_servers.removeIf([&](const IC_ServerIdentity& listed) { return listed.Name() == name; });
}

const IC_ServerIdentity* IC_ServerList::findServer(const QString& address) const
{
    const auto found =
        std::find_if(m_servers.cbegin(), m_servers.cend(),
                     [&](const IC_ServerIdentity& listed) { return listed.Address() == address; });
    return found == m_servers.cend() ? nullptr : &*found;
}

void IC_ServerList::Store(const QList<IC_ServerIdentity>& servers)
{
    if (servers == m_servers)
        return;
    m_servers = servers;
    Changed();
}

void IC_ServerList::Update()
{
    Changed();
}

void IC_ServerList::Changed()
{
    // Listeners in this thread run before the counter rises; one of them may
    // end the library, whose last exit deletes the list.
    const QPointer<IC_ServerList> alive(this);
    emit sig_Refresh();
    if (!alive.isNull())
        ++m_changeCounter;
}

void IC_ServerList::ServerName(int32_t index, char* buffer, int32_t size) const
{
    if (!Holds(index) || buffer == nullptr || size <= 0)
        return;
    const QByteArray name = m_servers.at(index).Name().toLatin1();
    const size_t count = std::min(static_cast<size_t>(name.size()), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, name.constData(), count);
    buffer[count] = '\0';
}

int32_t IC_ServerList::ServerPort(int32_t index) const
{
    return Holds(index) ? m_servers.at(index).TCPCommunicationPort() : 0;
}

void IC_ServerList::SetServerOptions(const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    std::string*& kept = KeptOptionsSlot();
    if (kept == nullptr) {
        IC_ProcessEnd::Watch();
        kept = new std::string(text);
    } else
        kept->assign(text);
}

const char* IC_ServerList::ServerOptions()
{
    const std::string* kept = KeptOptionsSlot();
    return kept == nullptr ? nullptr : kept->c_str();
}
