/* Serves 100 clients at once on a port the system chooses (told to the test
   through ServerListening, an entry of the test): echoes whatever each one
   sends until it closes, then logs the bytes echoed and the accepted streams
   its server still holds (ServerOpenStreams, another entry of the test). */
#include "trevok/module.h"

#define CLIENTS 100
#define BLOCK 65536

void ServerListening(int server) __asm__("_fserverlistening");
int ServerOpenStreams(int server) __asm__("_fserveropenstreams");

int streams[CLIENTS];

TREVOK_MAIN {
    int server = CreateTCPServer(0);
    if (!server) RuntimeError(_trStrConst("no server"));
    ServerListening(server);
    int bank = CreateBank(BLOCK);
    int accepted = 0, open = 0, echoed = 0;
    while (accepted < CLIENTS || open > 0) {
        int busy = 0;
        if (accepted < CLIENTS) {
            int stream = AcceptTCPStream(server);
            if (stream) {
                streams[accepted++] = stream;
                ++open;
                busy = 1;
            }
        }
        for (int i = 0; i < accepted; ++i) {
            int stream = streams[i];
            if (!stream) continue;
            int ready = ReadAvail(stream);
            if (ready > 0) {
                if (ready > BLOCK) ready = BLOCK;
                int got = ReadBytes(bank, stream, 0, ready);
                echoed += WriteBytes(bank, stream, 0, got);
                busy = 1;
            } else if (Eof(stream)) {
                CloseTCPStream(stream);
                streams[i] = 0;
                --open;
            }
        }
        if (!busy) Delay(1);
    }
    DebugLog(_trStrConcat(_trStrConst("echoed "), _trStrFromInt(echoed)));
    DebugLog(_trStrConcat(_trStrConst("open "), _trStrFromInt(ServerOpenStreams(server))));
    CloseTCPServer(server);
}
