/* A crowd of 100 clients in one program, for the line server on the port
   given on the command line: all connect at once, then in rounds every
   client sends a burst of 1 to 16 lines of varying length, and then every
   client reads its echoes back, until each has sent 200; then each says "bye", expects "bye 200"
   and closes. Logs "connected C wrong W byes B lines L". */
#include "trevok/module.h"

#define CLIENTS 100
#define LINES 200
#define MAX_BURST 16
#define MAX_LENGTH 6000

static int streams[CLIENTS];
static int sent[CLIENTS];
static int burst[CLIENTS];
static unsigned seed = 12345;
static char text[MAX_LENGTH + 1];

static unsigned next_random(void) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

/* Line `i` of client `c`: its length and letters depend on both. */
static trString* line_of(int c, int i) {
    int length = (int)((unsigned)(c * 37 + i * 101) % MAX_LENGTH);
    for (int k = 0; k < length; ++k) text[k] = (char)('a' + (c + i + k) % 26);
    text[length] = 0;
    return TREVOK_STR(text);
}

static trString* counted(const char* words, int count) {
    return _trStrConcat(TREVOK_STR(words), _trStrFromInt(count));
}

static int open_client(int port) {
    int stream = 0;
    for (int attempt = 0; attempt < 600 && !stream; ++attempt) {
        stream = OpenTCPStream(TREVOK_STR("127.0.0.1"), port, 0);
        if (!stream) Delay(50);
    }
    return stream;
}

TREVOK_MAIN {
    int port = _trStrToInt(CommandLine());
    int connected = 0, wrong = 0, byes = 0, lines = 0;
    for (int c = 0; c < CLIENTS; ++c) {
        streams[c] = open_client(port);
        if (streams[c]) ++connected;
    }
    if (connected < CLIENTS) RuntimeError(counted("connected only ", connected));
    for (;;) {
        int busy = 0;
        for (int c = 0; c < CLIENTS; ++c) {
            burst[c] = 1 + (int)(next_random() % MAX_BURST);
            if (burst[c] > LINES - sent[c]) burst[c] = LINES - sent[c];
            for (int k = 0; k < burst[c]; ++k) WriteLine(streams[c], line_of(c, sent[c] + k));
            busy |= burst[c] > 0;
        }
        if (!busy) break;
        for (int c = 0; c < CLIENTS; ++c) {
            for (int k = 0; k < burst[c]; ++k) {
                if (_trStrCompare(ReadLine(streams[c]), line_of(c, sent[c] + k)) == 0) ++lines;
                else ++wrong;
            }
            sent[c] += burst[c];
        }
    }
    for (int c = 0; c < CLIENTS; ++c) {
        WriteLine(streams[c], TREVOK_STR("bye"));
        if (_trStrCompare(ReadLine(streams[c]), counted("bye ", LINES)) == 0) ++byes;
        CloseTCPStream(streams[c]);
    }
    DebugLog(_trStrConcat(_trStrConcat(counted("connected ", connected), counted(" wrong ", wrong)),
                          _trStrConcat(counted(" byes ", byes), counted(" lines ", lines))));
}
