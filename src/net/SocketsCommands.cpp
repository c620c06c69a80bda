// Host name lookup, UDP streams, TCP streams and servers. Every stream and
// server handle is checked in every mode: a stale one raises its kind's
// text instead of reaching a closed socket.
#include "net/SocketsCommands.h"

#include "io/Stream.h"
#include "language/String.h"
#include "net/SocketStreams.h"
#include "runtime/Errors.h"
#include "runtime/HandleTable.h"
#include "runtime/Run.h"

#include <memory>
#include <string>
#include <vector>

namespace trevok {

namespace {

// One copy for the run in progress, held by the run. Members are destroyed in reverse order:
// UDP streams, then TCP streams (which leave their servers' sets), then the
// servers.
// Its tables go in reverse order of the members: UDP streams first, then TCP
// streams, then servers. The kernel's sockets need no start-up, so sockets
// are always available.
struct SocketsState {
    bool socketsStarted = true;
    SocketTimeouts timeouts;
    std::vector<uint32_t> hostIPs;
    HandleTable<trTCPServer> tcpServers;
    HandleTable<trTCPStream> tcpStreams;
    HandleTable<trUDPStream> udpStreams;
};

SocketsState& state() {
    SocketsState* sockets = runPart<SocketsState>();
    if (!sockets) raise("Sockets are not open");
    return *sockets;
}

trUDPStream& udpStream(uint32_t handle) {
    trUDPStream* stream = state().udpStreams.find(handle);
    if (!stream) raise("UDP Stream does not exist");
    return *stream;
}

trTCPStream& tcpStream(uint32_t handle) {
    trTCPStream* stream = state().tcpStreams.find(handle);
    if (!stream) raise("TCP Stream does not exist");
    return *stream;
}

trTCPServer& tcpServer(uint32_t handle) {
    return state().tcpServers.get(handle, "TCP Server does not exist");
}

int32_t asInt(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

namespace cmd {

// The four bytes from the most significant down; the value is unsigned, so
// -1 is 255.255.255.255.
trString* DottedIP(int32_t ip) {
    uint32_t bits = static_cast<uint32_t>(ip);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) text += '.';
        text += std::to_string((bits >> shift) & 0xFF);
    }
    return stringNew(text);
}

int32_t CountHostIPs(trString* hostName) {
    std::string name = stringTake(hostName);
    SocketsState& sockets = state();
    sockets.hostIPs = platform::resolveHost(name);
    return static_cast<int32_t>(sockets.hostIPs.size());
}

int32_t HostIP(int32_t hostIndex) {
    const std::vector<uint32_t>& ips = state().hostIPs;
    if (hostIndex < 1 || static_cast<size_t>(hostIndex) > ips.size()) {
        if (debugChecksEnabled()) raise("Host index out of range");
        return 0;
    }
    return asInt(ips[static_cast<size_t>(hostIndex) - 1]);
}

uint32_t CreateUDPStream(int32_t port) {
    SocketsState& sockets = state();
    if (!sockets.socketsStarted) return 0;
    std::unique_ptr<trUDPStream> stream = trUDPStream::create(port, sockets.timeouts);
    return stream ? sockets.udpStreams.addWithOwnHandle(std::move(stream)) : 0;
}

void CloseUDPStream(uint32_t udpStream) {
    if (!state().udpStreams.destroy(udpStream)) raise("UDP Stream does not exist");
}

void SendUDPMsg(uint32_t stream, int32_t destIp, int32_t destPort) {
    udpStream(stream).send(static_cast<uint32_t>(destIp), destPort);
}

int32_t RecvUDPMsg(uint32_t stream) { return asInt(udpStream(stream).receive()); }

int32_t UDPStreamIP(uint32_t stream) { return asInt(udpStream(stream).localAddress().ip); }

int32_t UDPStreamPort(uint32_t stream) { return udpStream(stream).localAddress().port; }

int32_t UDPMsgIP(uint32_t stream) { return asInt(udpStream(stream).messageSource().ip); }

int32_t UDPMsgPort(uint32_t stream) { return udpStream(stream).messageSource().port; }

void UDPTimeouts(int32_t recvTimeout) { state().timeouts.udpRecv = recvTimeout; }

uint32_t OpenTCPStream(trString* server, int32_t serverPort, int32_t localPort) {
    std::string name = stringTake(server);
    SocketsState& sockets = state();
    if (!sockets.socketsStarted) return 0;
    std::unique_ptr<trTCPStream> stream =
        trTCPStream::connect(name, serverPort, localPort, sockets.timeouts);
    return stream ? sockets.tcpStreams.addWithOwnHandle(std::move(stream)) : 0;
}

void CloseTCPStream(uint32_t stream) {
    if (!state().tcpStreams.destroy(stream)) raise("TCP Stream does not exist");
}

uint32_t CreateTCPServer(int32_t port) {
    std::unique_ptr<trTCPServer> server = trTCPServer::create(port);
    return server ? state().tcpServers.add(std::move(server)) : 0;
}

// The server's accepted streams close first; each leaves the TCP stream set,
// so its handle is no longer valid.
void CloseTCPServer(uint32_t server) {
    SocketsState& sockets = state();
    std::unique_ptr<trTCPServer> closing = sockets.tcpServers.remove(server);
    if (!closing) raise("TCP Server does not exist");
    std::set<uint32_t> streams = closing->accepted();
    for (uint32_t stream : streams) sockets.tcpStreams.destroy(stream);
}

// Pumps the window first, so a program that polls for clients still answers
// its window and ends when asked.
uint32_t AcceptTCPStream(uint32_t server) {
    trTCPServer& listening = tcpServer(server);
    idleOrEnd();
    SocketsState& sockets = state();
    std::unique_ptr<trTCPStream> stream =
        listening.accept(sockets.timeouts.tcpAccept, sockets.timeouts);
    if (!stream) return 0;
    uint32_t handle = sockets.tcpStreams.addWithOwnHandle(std::move(stream));
    listening.adopt(handle);
    return handle;
}

int32_t TCPStreamIP(uint32_t stream) { return asInt(tcpStream(stream).localIP()); }

int32_t TCPStreamPort(uint32_t stream) { return tcpStream(stream).localPort(); }

void TCPTimeouts(int32_t readMillis, int32_t acceptMillis) {
    SocketTimeouts& timeouts = state().timeouts;
    timeouts.tcpRead = readMillis;
    timeouts.tcpAccept = acceptMillis;
}

}  // namespace cmd

void sockets_register(RegisterSymbolFn reg) {
    reg("$DottedIP%IP", handler<&cmd::DottedIP>());
    reg("%CountHostIPs$host_name", handler<&cmd::CountHostIPs>());
    reg("%HostIP%host_index", handler<&cmd::HostIP>());
    reg("%CreateUDPStream%port=0", handler<&cmd::CreateUDPStream>());
    reg("CloseUDPStream%udp_stream", handler<&cmd::CloseUDPStream>());
    reg("SendUDPMsg%udp_stream%dest_ip%dest_port=0", handler<&cmd::SendUDPMsg>());
    reg("%RecvUDPMsg%udp_stream", handler<&cmd::RecvUDPMsg>());
    reg("%UDPStreamIP%udp_stream", handler<&cmd::UDPStreamIP>());
    reg("%UDPStreamPort%udp_stream", handler<&cmd::UDPStreamPort>());
    reg("%UDPMsgIP%udp_stream", handler<&cmd::UDPMsgIP>());
    reg("%UDPMsgPort%udp_stream", handler<&cmd::UDPMsgPort>());
    reg("UDPTimeouts%recv_timeout", handler<&cmd::UDPTimeouts>());
    reg("%OpenTCPStream$server%server_port%local_port=0", handler<&cmd::OpenTCPStream>());
    reg("CloseTCPStream%tcp_stream", handler<&cmd::CloseTCPStream>());
    reg("%CreateTCPServer%port", handler<&cmd::CreateTCPServer>());
    reg("CloseTCPServer%tcp_server", handler<&cmd::CloseTCPServer>());
    reg("%AcceptTCPStream%tcp_server", handler<&cmd::AcceptTCPStream>());
    reg("%TCPStreamIP%tcp_stream", handler<&cmd::TCPStreamIP>());
    reg("%TCPStreamPort%tcp_stream", handler<&cmd::TCPStreamPort>());
    reg("TCPTimeouts%read_millis%accept_millis", handler<&cmd::TCPTimeouts>());
}

int32_t tcpServerPort(uint32_t server) {
    SocketsState* sockets = runPart<SocketsState>();
    trTCPServer* listening = sockets ? sockets->tcpServers.find(server) : nullptr;
    return listening ? listening->port() : 0;
}

size_t tcpServerOpenStreams(uint32_t server) {
    SocketsState* sockets = runPart<SocketsState>();
    trTCPServer* listening = sockets ? sockets->tcpServers.find(server) : nullptr;
    return listening ? listening->accepted().size() : 0;
}

CommandModule socketsModule() { return partModule<SocketsState>("sockets", sockets_register); }

}  // namespace trevok
