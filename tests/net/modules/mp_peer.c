/* One machine of a three-machine game; the command line names its part
   ("host", "first" or "second"), and the game port comes from the
   environment. Every message it reads is logged as one line:
   "100 NAME", "101 NAME", "102", "200" or "msg TYPE FROM TO DATA" with the
   players' names. The test that starts the three kills the host, then the
   first joiner, and reads the logs.

   host:   hosts "arena" with players hana and hal; once both joiners'
           players have said "ping", hana sends type 200 to everyone.
   first:  joins, makes ann and amy; when bea arrives, ann says "ping" to
           everyone; when this machine becomes the host, ann says "after".
   second: joins, makes bea, who says "ping"; answers "after" with "ack"
           to its sender; ends when the game is lost. */
#include "trevok/module.h"

#define S(text) _trStrConst(text)

static trString* cat(trString* a, trString* b) { return _trStrConcat(a, b); }
static trString* num(int value) { return _trStrFromInt(value); }
static int is(trString* a, const char* b) { return _trStrCompare(a, S(b)) == 0; }
static void say(trString* text) { DebugLog(text); }

static int deadline;

/* Reads the next message, waiting for one; logs it and answers its type. */
static int next(void) {
    while (!RecvNetMsg()) {
        if (MilliSecs() > deadline) RuntimeError(S("timed out"));
        Delay(5);
    }
    int type = NetMsgType();
    if (type == 100 || type == 101)
        say(cat(cat(num(type), S(" ")), NetPlayerName(NetMsgFrom())));
    else if (type == 102 || type == 200)
        say(num(type));
    else
        say(cat(cat(cat(S("msg "), num(type)), cat(S(" "), NetPlayerName(NetMsgFrom()))),
                cat(cat(S(" "), NetPlayerName(NetMsgTo())), cat(S(" "), NetMsgData()))));
    return type;
}

static void host(void) {
    say(cat(S("hosted "), num(HostNetGame(S("arena")))));
    int hana = CreateNetPlayer(S("hana"));
    CreateNetPlayer(S("hal"));
    say(S("ready"));
    int pings = 0;
    for (;;) {
        if (next() == 7 && is(NetMsgData(), "ping") && ++pings == 2) SendNetMsg(200, S("all"), hana, 0, 1);
    }
}

static void first(void) {
    say(cat(S("joined "), num(JoinNetGame(S("arena"), S("127.0.0.1")))));
    next();
    int hana = NetMsgFrom();
    next();
    int ann = CreateNetPlayer(S("ann"));
    CreateNetPlayer(S("amy"));
    say(cat(cat(cat(S("names "), NetPlayerName(0)), cat(S(" "), num(NetPlayerLocal(ann)))),
            cat(S(" "), num(NetPlayerLocal(hana)))));
    say(S("ready"));
    for (;;) {
        int type = next();
        if (type == 100 && is(NetPlayerName(NetMsgFrom()), "bea")) SendNetMsg(7, S("ping"), ann, 0, 1);
        if (type == 102) SendNetMsg(8, S("after"), ann, 0, 1);
    }
}

static void second(void) {
    say(cat(S("joined "), num(JoinNetGame(S("arena"), S("127.0.0.1")))));
    for (int i = 0; i < 4; ++i) next();
    int bea = CreateNetPlayer(S("bea"));
    say(S("ready"));
    SendNetMsg(7, S("ping"), bea, 0, 1);
    for (;;) {
        int type = next();
        if (type == 8) SendNetMsg(9, S("ack"), bea, NetMsgFrom(), 1);
        if (type == 200) return;
    }
}

TREVOK_MAIN {
    deadline = MilliSecs() + 100000;
    trString* part = CommandLine();
    if (is(_trStrLoad(&part), "host"))
        host();
    else if (is(_trStrLoad(&part), "first"))
        first();
    else
        second();
    _trStrRelease(part);
}
