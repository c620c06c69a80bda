/* Files: writes a table of names and scores, reads it back, and lists the
   folder it is in. Everything goes to the debug log (trevok-run's output). */
#include "trevok/module.h"

static trString* folder;

static trString* in_folder(const char* name) {
    return _trStrConcat(_trStrLoad(&folder), TREVOK_STR(name));
}

TREVOK_MAIN {
    _trStrStore(&folder, _trStrConcat(SystemProperty(TREVOK_STR("tempdir")), TREVOK_STR("trevok-files-example/")));
    CreateDir(_trStrLoad(&folder));

    int out = WriteFile(in_folder("scores.dat"));
    WriteLine(out, TREVOK_STR("Pelkin"));
    WriteInt(out, 1200);
    WriteLine(out, TREVOK_STR("Varlo"));
    WriteInt(out, 950);
    CloseFile(out);

    int in = ReadFile(in_folder("scores.dat"));
    while (!Eof(in)) {
        trString* name = ReadLine(in);
        int score = ReadInt(in);
        DebugLog(_trStrConcat(_trStrConcat(name, TREVOK_STR(": ")), _trStrFromInt(score)));
    }
    CloseFile(in);

    int dir = ReadDir(_trStrLoad(&folder));
    static trString* entry;
    for (;;) {
        _trStrStore(&entry, NextFile(dir)); /* kept: it is compared more than once */
        if (_trStrCompare(_trStrLoad(&entry), TREVOK_STR("")) == 0) break; /* "" after the last */
        if (_trStrCompare(_trStrLoad(&entry), TREVOK_STR(".")) != 0 &&
            _trStrCompare(_trStrLoad(&entry), TREVOK_STR("..")) != 0)
            DebugLog(_trStrConcat(TREVOK_STR("in the folder: "), _trStrLoad(&entry)));
    }
    _trStrStore(&entry, 0);
    CloseDir(dir);
    DeleteFile(in_folder("scores.dat"));
    DeleteDir(_trStrLoad(&folder));
    _trStrStore(&folder, 0);
}
