/* A game's network loop serving a crowd of clients on the port given on the
   command line: it accepts without waiting, polls every stream with
   ReadAvail, echoes each line it reads and rests a millisecond when nothing
   happened. A client ends with "bye", answered with "bye N", N the lines
   echoed to it; then it closes. Once 100 clients have come and gone the
   module logs "served C echoed L byes B" and ends. */
#include "trevok/module.h"

#define CLIENTS 100
#define GIVE_UP_MS 120000

static trString* counted(const char* text, int count) {
    return _trStrConcat(TREVOK_STR(text), _trStrFromInt(count));
}

/* Echoes every line the client has sent, counting them in *echoed; 1 if
   there was any. */
static int serve(int stream, int* echoed, int* byes) {
    int busy = 0;
    while (ReadAvail(stream) > 0) {
        trString* line = ReadLine(stream);
        busy = 1;
        if (_trStrCompare(_trStrLoad(&line), TREVOK_STR("bye")) == 0) {
            _trStrRelease(line);
            WriteLine(stream, counted("bye ", *echoed));
            ++*byes;
        } else {
            WriteLine(stream, line);
            ++*echoed;
        }
    }
    return busy;
}

TREVOK_MAIN {
    int streams[CLIENTS] = {0}, echoed[CLIENTS] = {0};
    int server = CreateTCPServer(_trStrToInt(CommandLine()));
    if (!server) RuntimeError(TREVOK_STR("no server"));
    int giveUp = MilliSecs() + GIVE_UP_MS;
    int accepted = 0, open = 0, byes = 0;
    while (accepted < CLIENTS || open > 0) {
        if (MilliSecs() > giveUp) RuntimeError(counted("gave up with clients served: ", accepted));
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
            if (!streams[i]) continue;
            if (serve(streams[i], &echoed[i], &byes)) {
                busy = 1;
            } else if (Eof(streams[i])) {
                CloseTCPStream(streams[i]);
                streams[i] = 0;
                --open;
            }
        }
        if (!busy) Delay(1);
    }
    int lines = 0;
    for (int i = 0; i < CLIENTS; ++i) lines += echoed[i];
    DebugLog(_trStrConcat(_trStrConcat(counted("served ", accepted), counted(" echoed ", lines)),
                          counted(" byes ", byes)));
    CloseTCPServer(server);
}
