/* One member of a game of eight under load; the command line gives its
   number K (1 hosts, the others join), the game port comes from the
   environment. Each member makes player "pK" and, once it knows all eight
   players, sends numbered messages to everyone: type 1 reliably, type 2
   unreliably, one of each per number.

   Every member sends numbers 1 to 500 and logs "half". The host then only
   reads (the test kills it there); the others wait until the host's player
   has left, send 501 to 1000 and a reliable type 4 "done". The member that
   becomes the host announces itself with a reliable type 3 "host". A member
   ends once every sender still in the game has said "done", logging for
   each sender "from NAME reliable N wrong W unreliable U disorder D":
   N reliable messages arrived in order, W out of order or repeated, U
   unreliable ones in rising order, D repeated or late. Other log lines:
   "ready", "half", "102", "host NAME" (an announcement), "200" (the game
   lost), "stranger" (a message from a player never announced) and
   "finished". */
#include "trevok/module.h"

#define S(text) TREVOK_STR(text)
#define MEMBERS 8
#define MESSAGES 1000
#define GIVE_UP_MS 240000

static int me, known, give_up;
static int ids[MEMBERS];
static trString* names[MEMBERS];
static int reliable[MEMBERS], wrong[MEMBERS], unreliable[MEMBERS], disorder[MEMBERS];
static int last_unreliable[MEMBERS], done[MEMBERS], gone[MEMBERS];

static trString* num(int value) { return _trStrFromInt(value); }
static trString* cat(trString* a, trString* b) { return _trStrConcat(a, b); }
static void say(trString* text) { DebugLog(text); }

static int slot_of(int id) {
    for (int s = 0; s < known; ++s)
        if (ids[s] == id) return s;
    return -1;
}

static int slot_named(const char* name) {
    for (int s = 0; s < known; ++s)
        if (_trStrCompare(_trStrLoad(&names[s]), S(name)) == 0) return s;
    return -1;
}

static void data_arrived(int type, int s) {
    int value = _trStrToInt(NetMsgData());
    if (type == 1) {
        if (value == reliable[s] + 1) ++reliable[s];
        else ++wrong[s];
    } else if (type == 2) {
        if (value > last_unreliable[s]) {
            ++unreliable[s];
            last_unreliable[s] = value;
        } else {
            ++disorder[s];
        }
    } else if (type == 3) {
        say(cat(S("host "), _trStrLoad(&names[s])));
    } else if (type == 4) {
        done[s] = 1;
    }
}

static void handle(void) {
    int type = NetMsgType();
    int from = NetMsgFrom();
    if (type == 100) {
        if (known < MEMBERS) {
            ids[known] = from;
            _trStrStore(&names[known], NetPlayerName(from));
            ++known;
        }
    } else if (type == 101) {
        int s = slot_of(from);
        if (s >= 0) gone[s] = 1;
    } else if (type == 102) {
        say(S("102"));
        SendNetMsg(3, S("host"), me, 0, 1);
    } else if (type == 200) {
        say(S("200"));
    } else if (slot_of(from) < 0) {
        say(S("stranger"));
    } else {
        data_arrived(type, slot_of(from));
    }
}

static void drain(void) {
    if (MilliSecs() > give_up) RuntimeError(S("timed out"));
    while (RecvNetMsg()) handle();
}

static void send_numbers(int first, int last) {
    for (int i = first; i <= last; ++i) {
        SendNetMsg(1, num(i), me, 0, 1);
        SendNetMsg(2, num(i), me, 0, 0);
        drain();
    }
}

static int everyone_done(void) {
    for (int s = 0; s < known; ++s)
        if (!done[s] && !gone[s]) return 0;
    return 1;
}

static void report(void) {
    for (int s = 0; s < known; ++s) {
        trString* line =
            cat(cat(S("from "), _trStrLoad(&names[s])), cat(S(" reliable "), num(reliable[s])));
        line = cat(line, cat(cat(S(" wrong "), num(wrong[s])),
                             cat(S(" unreliable "), num(unreliable[s]))));
        say(cat(line, cat(S(" disorder "), num(disorder[s]))));
    }
}

TREVOK_MAIN {
    give_up = MilliSecs() + GIVE_UP_MS;
    int number = _trStrToInt(CommandLine());
    if (number == 1) {
        if (HostNetGame(S("load")) != 2) RuntimeError(S("cannot host"));
    } else {
        int joined = 0;
        for (int attempt = 0; attempt < 50 && !joined; ++attempt)
            joined = JoinNetGame(S("load"), S("127.0.0.1"));
        if (!joined) RuntimeError(S("cannot join"));
    }
    me = CreateNetPlayer(cat(S("p"), num(number)));
    say(S("ready"));
    while (known < MEMBERS - 1) {
        drain();
        Delay(1);
    }
    send_numbers(1, MESSAGES / 2);
    say(S("half"));
    if (number == 1) {
        for (;;) {
            drain();
            Delay(1);
        }
    }
    int host = slot_named("p1");
    while (host >= 0 && !gone[host]) {
        drain();
        Delay(1);
    }
    send_numbers(MESSAGES / 2 + 1, MESSAGES);
    SendNetMsg(4, S("done"), me, 0, 1);
    while (!everyone_done()) {
        drain();
        Delay(1);
    }
    report();
    say(S("finished"));
}
