#!/usr/bin/env python3
"""Reads Google Benchmark JSON results and prints one table of measures:
ours beside the reference doing the same work, their ratio and the target.

Times are CPU time per item: the guest benchmarks report their own
`ns_per_item` counter (the marked part of the run), the start-up ones the
wall time of a whole process; the others are read from
items_per_second, or from the CPU time of one iteration divided by their
`items` counter."""
import json
import sys

# (measure, ours, reference, target); a target is
#   ("ratio", r)   ours at most r times the reference,
#   ("ns", n)      ours at most n nanoseconds,
#   ("rate", r)    ours at least r items a second,
# or None where the row is for information.
ROWS = [
    ("Call from guest code, 1 argument", "CallIntoCommand/1arg", "NativeCallIntoCommand/1arg", ("ns", 50)),
    ("Call from guest code, 4 arguments", "CallIntoCommand/4args", "NativeCallIntoCommand/4args", None),
    ("Call from guest code, 8 arguments", "CallIntoCommand/8args", "NativeCallIntoCommand/8args", None),
    ("Call from guest code, float result", "CallIntoFloatCommand", "NativeCallIntoCommand/1arg", None),
    ("Command call vs a call within guest code", "CallIntoCommand/1arg", "CallIntoGuestCode", None),
    ("Guest store", "GuestStores", "NativeStores", None),
    ("Guest arithmetic step", "ArithmeticLoop", "NativeArithmeticLoop", None),
    ("Game-like frame (module vs SDL2 RLE)", "ModuleFrame", "NativeSdlFrame", ("ratio", 1.2)),
    ("Game-like frame (native tier vs SDL2 RLE)", "NativeTierFrame", "NativeSdlFrame", ("ratio", 1.1)),
    ("Masked blit 32x32, 32-bit", "MaskedBlit/32/32", "SdlRleMaskedBlit/32/32", ("ratio", 1.0)),
    ("Masked blit 32x32, 16-bit", "MaskedBlit/16/32", "SdlRleMaskedBlit/16/32", ("ratio", 1.0)),
    ("Masked blit 16x16, 32-bit", "MaskedBlit/32/16", "SdlRleMaskedBlit/32/16", ("ratio", 1.0)),
    ("Masked blit 16x16, 16-bit", "MaskedBlit/16/16", "SdlRleMaskedBlit/16/16", ("ratio", 1.0)),
    ("Masked blit 32x32 vs SDL plain key", "MaskedBlit/32/32", "SdlMaskedBlit/32/32", None),
    ("TileImage 320x240, 32-bit", "TileImage/32", "SdlTile/32", None),
    ("TileImage 320x240, 16-bit", "TileImage/16", "SdlTile/16", None),
    ("Cls 640x480, 32-bit", "Cls/32", "SdlFillRect/32", None),
    ("Cls 640x480, 16-bit", "Cls/16", "SdlFillRect/16", None),
    ("ImagesCollide 32x32", "ImagesCollide", "SdlPixelCollide", ("rate", 50e6)),
    ("Arena allocate+free, 100k gaps", "ArenaAllocateWithGaps", "MallocWithGaps", ("ratio", 3.0)),
    ("Debug statement hook", "BM_DebugStatement", "BM_DebugStatementPumpingEveryTime", None),
    ("Idle with an empty queue", "BM_IdleWithEmptyQueue", "BM_IdleDrainingOneRequest", None),
    ("String concatenation", "StringConcat_Runtime", "StringConcat_StdString", ("ratio", 1.5)),
    ("String Mid and Left", "StringMidLeft_Runtime", "StringMidLeft_StdString", ("ratio", 1.5)),
    ("String load and release", "StringLoadRelease_Runtime", "StringLoadRelease_StdString", None),
    ("Object new and delete", "ObjectNewDelete_Runtime", "ObjectNewDelete_NewDelete", ("ratio", 1.5)),
    ("Start-up, window opened and closed (wall)", "TrevokRunStartup", "BareSdlStartup", ("ratio", 2.0)),
    ("Game frame, level 1 headless (CPU)", "GameLevel1Frame", None, ("ns", 1_000_000)),
    ("Game frame, level 1: native vs module tier", "GameLevel1NativeFrame", "GameLevel1Frame", None),
    ("Sieve: native tier vs C", "NativeKernel/sieve", "CKernel/sieve", ("ratio", 1.3)),
    ("Insertion sort: native tier vs C", "NativeKernel/sort", "CKernel/sort", ("ratio", 1.3)),
    ("Particle step: native tier vs C", "NativeKernel/particles", "CKernel/particles", ("ratio", 1.3)),
    ("Sieve: module tier vs C", "ModuleKernel/sieve", "CKernel/sieve", None),
    ("Insertion sort: module tier vs C", "ModuleKernel/sort", "CKernel/sort", None),
    ("Particle step: module tier vs C", "ModuleKernel/particles", "CKernel/particles", None),
    ("Command call from native code, 1 argument", "NativeCommandCall", None, ("ns", 5)),
    ("Native loop step with its end poll vs without", "NativeLoopStep/polled", "NativeLoopStep/unpolled", None),
    ("Session message 64 B, reliable", "Ours/1", "PlainENet/1", ("ratio", 1.5)),
    ("Session message 64 B, unreliable", "Ours/0", "PlainENet/0", ("ratio", 1.5)),
    ("500 files by wrongly-cased names vs exact", "FilesByWrongCase", "FilesByExactName", ("ratio", 1.2)),
    ("500 files by exact names vs plain open", "FilesByExactName", "FilesByPlainOpen", None),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def base_name(name):
    """The name without the options Google Benchmark appends."""
    parts = [p for p in name.split("/") if ":" not in p and p not in ("manual_time", "real_time")]
    return "/".join(parts)


def ns_per_item(result):
    if "ns_per_item" in result:
        return float(result["ns_per_item"])
    if result.get("items_per_second"):
        return 1e9 / float(result["items_per_second"])
    cpu = float(result["cpu_time"]) * UNIT_NS[result.get("time_unit", "ns")]
    return cpu / float(result.get("items", 1))


def load(paths):
    measures = {}
    for path in paths:
        with open(path) as f:
            for result in json.load(f).get("benchmarks", []):
                if result.get("run_type") == "aggregate" or result.get("error_occurred"):
                    continue
                measures[base_name(result["name"])] = ns_per_item(result)
    return measures


def show_time(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def show_ours(ns, target):
    if ns is not None and target and target[0] == "rate":
        return f"{show_time(ns)} ({1e3 / ns:.1f} M/s)"
    return show_time(ns)


def judge(ours, reference, target):
    if not target:
        return "-"
    kind, value = target
    if kind == "ratio":
        text, met = f"<= {value:.2f}x", ours is not None and reference and ours / reference <= value
    elif kind == "ns":
        text, met = f"<= {show_time(value)}", ours is not None and ours <= value
    else:
        text, met = f">= {value / 1e6:.0f} M/s", ours is not None and 1e9 / ours >= value
    return f"{text} {'met' if met else 'MISSED'}"


def main(paths):
    measures = load(paths)
    table = [("measure", "ours", "reference", "ratio", "target")]
    for measure, ours_name, reference_name, target in ROWS:
        ours, reference = measures.get(ours_name), measures.get(reference_name)
        ratio = f"{ours / reference:.2f}x" if ours is not None and reference else "-"
        table.append((measure, show_ours(ours, target), show_time(reference), ratio, judge(ours, reference, target)))
    widths = [max(len(row[i]) for row in table) for i in range(5)]
    for n, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) if i == 0 else cell.rjust(widths[i]) for i, cell in enumerate(row)))
        if n == 0:
            print("  ".join("-" * w for w in widths))
    print("\nTimes are CPU time per item; ratio is ours / reference.")


if __name__ == "__main__":
    main(sys.argv[1:])
