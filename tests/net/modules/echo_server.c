/* Serves one client on the port given on the command line: echoes every
   line and number it receives until the client closes, then logs how many
   pairs it echoed. */
#include "trevok/module.h"

TREVOK_MAIN {
    int server = CreateTCPServer(_trStrToInt(CommandLine()));
    if (!server) RuntimeError(_trStrConst("no server"));
    TCPTimeouts(10000, 30000);
    int stream = AcceptTCPStream(server);
    if (!stream) RuntimeError(_trStrConst("no client"));
    int pairs = 0;
    for (;;) {
        trString* line = ReadLine(stream);
        if (Eof(stream)) {
            _trStrRelease(line);
            break;
        }
        WriteLine(stream, line);
        WriteInt(stream, ReadInt(stream));
        ++pairs;
    }
    DebugLog(_trStrConcat(_trStrConst("echoed "), _trStrFromInt(pairs)));
    CloseTCPServer(server);
}
