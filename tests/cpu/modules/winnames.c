/* A program written for Windows: it names its files the Windows way, in
   cases that differ from the files beside it, writes what it finds to a file
   of its own naming (Result.TXT), then reads that back by yet another case
   and logs each line. */
#include "trevok/module.h"

static void note(int out, const char* what, trString* value) {
    WriteLine(out, _trStrConcat(TREVOK_STR(what), value));
}

TREVOK_MAIN {
    int out = WriteFile(TREVOK_STR("Result.TXT"));
    int level = ReadFile(TREVOK_STR("DATA\\Level1.DAT"));
    note(out, "level: ", level ? ReadLine(level) : TREVOK_STR("not found"));
    CloseFile(level);
    int image = LoadImage(TREVOK_STR("Gfx\\TITLE.bmp"));
    note(out, "image width: ", _trStrFromInt(image ? ImageWidth(image) : -1));
    note(out, "folder type: ", _trStrFromInt(FileType(TREVOK_STR("GFX"))));
    note(out, "level size: ", _trStrFromInt(FileSize(TREVOK_STR(".\\data\\LEVEL1.dat"))));
    int shared = ReadFile(TREVOK_STR("C:\\Shared\\NOTE.txt"));
    note(out, "drive C: ", shared ? ReadLine(shared) : TREVOK_STR("not found"));
    CloseFile(shared);
    CloseFile(out);

    int back = ReadFile(TREVOK_STR("RESULT.txt"));
    while (back && !Eof(back)) DebugLog(ReadLine(back));
    CloseFile(back);
}
