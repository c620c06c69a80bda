/* Connects to the echo server on the port given on the command line, sends
   10,000 numbered lines each followed by a number and checks that every one
   comes back in order. */
#include "trevok/module.h"

static trString* numbered(int i) { return _trStrConcat(_trStrConst("line "), _trStrFromInt(i)); }

TREVOK_MAIN {
    int port = _trStrToInt(CommandLine());
    int stream = 0;
    for (int attempt = 0; attempt < 200 && !stream; ++attempt) {
        stream = OpenTCPStream(_trStrConst("127.0.0.1"), port, 0);
        if (!stream) Delay(50);
    }
    if (!stream) RuntimeError(_trStrConst("no connection"));
    int wrong = 0;
    for (int i = 1; i <= 10000; ++i) {
        WriteLine(stream, numbered(i));
        WriteInt(stream, i * 7919);
        if (_trStrCompare(ReadLine(stream), numbered(i)) != 0) ++wrong;
        if (ReadInt(stream) != i * 7919) ++wrong;
    }
    DebugLog(_trStrConcat(_trStrConst("wrong "), _trStrFromInt(wrong)));
    CloseTCPStream(stream);
}
