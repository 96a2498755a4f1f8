#include "PythonServerClient.h"

namespace {

const char* const Preamble = R"py(
import socket, struct
tcp = None
def connect(port):
    global tcp
    tcp = socket.create_connection(('127.0.0.1', port), timeout=20)
def receive(n):
    data = b''
    while len(data) < n:
        chunk = tcp.recv(n - len(data))
        if not chunk:
            raise SystemExit('connection closed')
        data += chunk
    return data
def frame(kind, body, word2=0):
    tcp.sendall(struct.pack('>iiiI', kind, 0, word2, len(body)) + body)
    k, code, w2, n = struct.unpack('>iiiI', receive(16))
    return k, w2, receive(n)
def command(function, *params):
    body = '[request=[Function="%s"][ClientID=0]' % function
    body += ''.join('[Param%d="%s"]' % (i + 1, p) for i, p in enumerate(params)) + ']'
    return frame(0, body.encode())[2].decode()
)py";

} // namespace

QString PythonServerClient(const char* script)
{
    return QLatin1String(Preamble) + QLatin1String(script);
}
