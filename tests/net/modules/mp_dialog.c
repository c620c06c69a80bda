/* StartNetGame driven by a replay script; the command line names the part.
   cancel: draws a picture, runs the dialog, logs its result and two pixels
           of the picture before and after, then reads a message (which
           must fail).
   create: creates a game through the dialog, makes hana, waits for a
           joiner's "hello" and answers it with "welcome".
   join:   joins through the dialog, reads the player already there, makes
           jo, who says "hello", and waits for the answer.
   A replay spends no real time in waits, so waits for the other machine
   are bounded by a count of polls, not by the clock. */
#include "trevok/module.h"

#define S(text) _trStrConst(text)

static trString* cat(trString* a, trString* b) { return _trStrConcat(a, b); }
static trString* num(int value) { return _trStrFromInt(value); }
static int is(trString* a, const char* b) { return _trStrCompare(a, S(b)) == 0; }
static void say(trString* text) { DebugLog(text); }

/* Waits for a message of the given type, logging every message read. */
static void await(int type) {
    for (int polls = 0; polls < 50000000; ++polls) {
        if (!RecvNetMsg()) {
            Delay(1);
            continue;
        }
        say(cat(cat(cat(S("msg "), num(NetMsgType())), cat(S(" "), NetPlayerName(NetMsgFrom()))),
                cat(S(" "), NetMsgData())));
        if (NetMsgType() == type) return;
    }
    RuntimeError(S("timed out"));
}

static trString* pixels(trString* label) {
    return cat(cat(label, Hex(ReadPixel(10, 10, 0))), cat(S(" "), Hex(ReadPixel(200, 150, 0))));
}

static void cancel(void) {
    SetBuffer(FrontBuffer());
    ClsColor(10, 20, 30);
    Cls();
    Color(200, 0, 0);
    Rect(0, 0, 50, 50, 1);
    say(pixels(S("before ")));
    say(cat(S("start "), num(StartNetGame())));
    say(pixels(S("after ")));
    RecvNetMsg();
}

static void create(void) {
    say(cat(S("start "), num(StartNetGame())));
    int hana = CreateNetPlayer(S("hana"));
    say(S("ready"));
    await(5);
    SendNetMsg(6, S("welcome"), hana, NetMsgFrom(), 1);
}

static void join(void) {
    say(cat(S("start "), num(StartNetGame())));
    await(100);
    int jo = CreateNetPlayer(S("jo"));
    SendNetMsg(5, S("hello"), jo, 0, 1);
    await(6);
}

TREVOK_MAIN {
    trString* part = CommandLine();
    if (is(_trStrLoad(&part), "cancel"))
        cancel();
    else if (is(_trStrLoad(&part), "create"))
        create();
    else
        join();
    _trStrRelease(part);
}
