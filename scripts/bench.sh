#!/usr/bin/env bash
# Builds and runs the benchmarks in Release and prints each figure beside its floor.
#
# Usage: scripts/bench.sh [--callgrind] [Google Benchmark flags...]
#   Configures the `release` preset (in build/bench), builds tarn_ui_bench, runs every benchmark (5 repetitions,
#   medians) and prints a Markdown table: the library's time, the floor's or reference's time in
#   the same binary, their ratio and the target. Extra flags go to the benchmark binary, e.g.
#   --benchmark_min_time=0.1 for a quicker, noisier run.
#   --callgrind also counts instructions per element of updateLayout (dense and shuffled identifiers)
#   and its floor at N = 1,000, 10,000 and 100,000 under valgrind, the instructions of one
#   steady frame of the scrolling screen rows (a wheel notch, full and tracked, 1,000 and 100,000
#   rows), and the instructions per widget of a warm full frame of the 1,000-widget list
#   (BM_ScreenFrame and BM_ScreenFrameNoInput: everything inside the timed frames, divided by the
#   frames and by 1,000).
# Times are CPU time, medians of 5 repetitions: per iteration, and for sorts of unsorted input the
# thread's CPU time of the sort alone (the input is restored outside the timed region).
set -euo pipefail
cd "$(dirname "$0")/.."

callgrind=0
if [ "${1:-}" = "--callgrind" ]; then
  callgrind=1
  shift
fi

# The release preset's settings in a directory of its own, without the parts the benchmarks do
# not need (tests, SDL2 backends, showcase).
build=build/bench
cmake --preset release -B "$build" -DTARN_UI_BUILD_TESTS=OFF -DTARN_UI_BUILD_BACKENDS=OFF >/dev/null
cmake --build "$build" --target tarn_ui_bench >/dev/null
bin=$build/bench/tarn_ui_bench
out=$build/bench/results.json

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
log=$build/bench/run.log
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
if grep -q 'ERROR OCCURRED' "$log"; then
  grep 'ERROR OCCURRED' "$log"
  exit 1
fi

python3 - "$out" <<'PY'
import json, sys

runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"].replace("/manual_time", "")
    manual = "/manual_time" in b["run_name"]
    runs[name] = {"ns": b["real_time"] if manual else b["cpu_time"], "counters": b}

def ns(name):
    return runs[name]["ns"] if name in runs else None

def fmt_time(v):
    if v is None:
        return "n/a"
    return f"{v / 1e6:.3f} ms" if v >= 1e6 else (f"{v / 1e3:.2f} us" if v >= 1e3 else f"{v:.0f} ns")

rows = []
def compare(what, lib, ref, ref_label, target=None, sizes=(1000, 10000, 100000)):
    for n in sizes:
        a, b = ns(f"{lib}/{n}"), ns(f"{ref}/{n}")
        if a is None or b is None:
            continue
        ratio = a / b
        goal, ok = "", ""
        if target and (target[1] is None or n in target[1]):
            goal = f"<= {target[0]}x"
            ok = "yes" if ratio <= target[0] else "NO"
        rows.append((what, f"{n:,}", fmt_time(a), f"{fmt_time(b)} ({ref_label})", f"{ratio:.2f}x", goal, ok))

compare("updateLayout", "BM_Layout", "BM_LayoutFloor", "floor", (1.5, None))
compare("updateLayout, shuffled identifiers", "BM_LayoutShuffledIds", "BM_Layout", "dense ids", (3.0, (10000, 100000)))
compare("findElement, shuffled identifiers", "BM_FindElementShuffledIds", "BM_FindElement", "dense ids", (3.0, (10000, 100000)))
compare("mouse_move, nothing hit", "BM_MouseMoveMiss", "BM_MouseMoveMissFloor", "floor", (1.5, None))
compare("mouse_move, deep element hit", "BM_MouseMoveDeep", "BM_MouseMoveDeepFloor", "floor")
compare("push N commands", "BM_QueuePush", "BM_MemcpyCommands", "memcpy")
compare("sort, random (17 orders)", "BM_QueueSortRandom", "BM_StableSortRandom", "stable_sort", (0.5, (10000, 100000)))
compare("sort, random (17 orders)", "BM_QueueSortRandom", "BM_MemcpyCommands", "memcpy")
compare("sort, already sorted", "BM_QueueSortSorted", "BM_StableSortSorted", "stable_sort", (0.1, None))
compare("sort, 1% displaced", "BM_QueueSortDisplaced", "BM_StableSortDisplaced", "stable_sort")
compare("screen: route a mouse_move", "BM_ScreenRouteMove", "BM_CanvasRouteMove", "canvas handleInput", (1.3, None))
compare("painter: paint the screen", "BM_PaintScreen", "BM_PaintByHand", "pushed by hand", (2.0, (1000,)))

print("| Operation | N | tarn_ui | Reference | Ratio | Target | Met |")
print("|---|---:|---:|---:|---:|---:|:---:|")
for r in rows:
    print("| " + " | ".join(r) + " |")
frame = runs.get("BM_Frame/1000")
if frame:
    allocs = frame["counters"].get("allocs_per_frame", float("nan"))
    print(f"| whole frame (layout, 10 events, widgets, 1,000 commands pushed and sorted) | 1,000 | "
          f"{fmt_time(frame['ns'])} | | | 0 allocations | {'yes' if allocs == 0 else 'NO'} ({allocs:g} per frame) |")
PY

if [ "$callgrind" = 1 ]; then
  # Everything executed inside the timed layout call (layoutPass: updateLayout and what it calls)
  # and inside the floor, per element, for dense and shuffled identifiers.
  for n in 1000 10000 100000; do
    for variant in Layout LayoutShuffledIds; do
      cg=$build/bench/callgrind.$variant.$n.out
      valgrind --tool=callgrind --callgrind-out-file="$cg" \
        --toggle-collect='*layoutPass*' --toggle-collect='*layoutFloor*' \
        "$bin" --benchmark_filter="^BM_($variant|LayoutFloor)/$n\$" --benchmark_min_time=0.01 >/dev/null 2>&1
      python3 - "$cg" "$n" "$variant" <<'PY'
import re, sys
path, n, variant = sys.argv[1], int(sys.argv[2]), sys.argv[3]
names, calls, cost, current, pending = {}, {}, {}, None, None
for line in open(path):
    m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
    if m:
        kind, fid, name = m.groups()
        if name:
            names[fid] = name.strip()
        if kind == "fn":
            current, pending = fid, None
        else:
            pending = fid
        continue
    m = re.match(r"calls=(\d+)", line)
    if m and pending:
        calls[pending] = calls.get(pending, 0) + int(m.group(1))
        continue
    m = re.match(r"(?:[+-]?\d+|\*) (\d+)", line)
    if m and current and pending is None:
        cost[current] = cost.get(current, 0) + int(m.group(1))
    elif m:
        pending = None
# Only the two toggled calls are collected: the floor's own cost, and everything else.
floor_ids = [f for f, name in names.items() if "layoutFloor" in name]
pass_ids = [f for f, name in names.items() if "layoutPass" in name]
floor_cost = sum(cost.get(f, 0) for f in floor_ids)
layout_cost = sum(c for f, c in cost.items() if f not in floor_ids)
floor_calls = sum(calls.get(f, 0) for f in floor_ids)
pass_calls = sum(calls.get(f, 0) for f in pass_ids)
if floor_calls and pass_calls:
    lib = layout_cost / pass_calls / n
    floor = floor_cost / floor_calls / n
    ids = "shuffled identifiers" if "Shuffled" in variant else "dense identifiers"
    print(f"callgrind, N = {n:,}, {ids}: updateLayout {lib:.1f} instructions per element, "
          f"floor {floor:.1f} ({lib / floor:.2f}x)")
PY
    done
  done
  # Instructions of one steady frame of the screen benchmarks (ScreenPeer::paint: input, update,
  # layout, paint): callgrind dumps its counters before each frame, and the last dumps are read.
  for row in ScreenFrameScrolling ScreenFrameScrollingIncremental ScreenFrameScrollingIncremental100k \
    ScreenFrameScrollingVirtual ScreenFrameScrollingVirtual100k; do
    dir=$build/bench/callgrind.$row
    rm -rf "$dir" && mkdir -p "$dir"
    valgrind --tool=callgrind --callgrind-out-file="$dir/cg.out" --dump-before='*ScreenPeer::paint*' \
      "$bin" --benchmark_filter="^BM_$row\$" --benchmark_min_time=0.001 >/dev/null 2>&1
    python3 - "$dir" "$row" <<'PY'
import os, re, sys
path, row = sys.argv[1], sys.argv[2]
dumps = sorted((int(f.rsplit(".", 1)[1]), f) for f in os.listdir(path) if re.match(r"cg\.out\.\d+$", f))
frames = []
for _, f in dumps[-4:]:
    for line in open(os.path.join(path, f)):
        if line.startswith("summary:"):
            frames.append(int(line.split()[1]))
frames.sort()
print(f"callgrind, {row}: {frames[len(frames) // 2]:,} instructions per frame (median of the last {len(frames)})")
PY
  done

  # Everything executed inside the timed frames of screen_frame_bench.cpp (ScreenPeer::timedFrame:
  # input, update, layout, paint into a cleared queue, sort), per frame and per widget; the
  # warm-up frames, the first one cold, are not counted.
  for variant in ScreenFrame ScreenFrameNoInput; do
    cg=$build/bench/callgrind.$variant.out
    valgrind --tool=callgrind --callgrind-out-file="$cg" --collect-atstart=no \
      --toggle-collect='*ScreenPeer::timedFrame*' \
      "$bin" --benchmark_filter="^BM_$variant\$" --benchmark_min_time=0.3 >/dev/null 2>&1
    python3 - "$cg" "$variant" <<'PY'
import re, sys
path, variant = sys.argv[1], sys.argv[2]
total, frames, names, pending = 0, 0, {}, None
for line in open(path):
    m = re.match(r"summary: (\d+)", line)
    if m:
        total = int(m.group(1))
    m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
    if m:
        kind, fid, name = m.groups()
        if name:
            names[fid] = name
        pending = fid if kind == "cfn" else None
        continue
    m = re.match(r"calls=(\d+)", line)
    if m and pending and "timedFrame" in names.get(pending, ""):
        frames += int(m.group(1))
if frames:
    print(f"callgrind, BM_{variant} (1,000 widgets, tracking off): {total / frames:,.0f} instructions per frame, "
          f"{total / frames / 1000:.0f} per widget ({frames} frames)")
PY
  done
fi
