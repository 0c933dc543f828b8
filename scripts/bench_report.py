#!/usr/bin/env python3
"""Reads the JSON results of the benchmark programs and prints one table of ratios.

  bench_report.py RESULTS_DIR PAIRS OUT_MD OUT_JSON

RESULTS_DIR holds one <program>.json per benchmark program (Google Benchmark's JSON
output, run with repetitions). PAIRS (bench/pairs.tsv) lists, one per line and separated
by tabs: the program, what is measured, the library's benchmark, the peer's benchmark,
the peer's name and the time that counts (real or cpu). Benchmark names are written
without their timing modifiers (real_time, iterations:N, ...). Lines starting with # are
comments. For each pair the table gives the medians over the repetitions, the ratio
library / peer (below 1: the library is faster) and the spread of each side, the
difference between its slowest and fastest repetition relative to its median.
"""
import json
import os
import re
import statistics
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Name segments that say how a benchmark is timed, not what it measures.
MODIFIER = re.compile(r"^(real_time|process_time|manual_time|iterations:\d+|repeats:\d+|"
                      r"min_time:[0-9.e+-]+s?)$")


def plain_name(run_name):
    return "/".join(part for part in run_name.split("/") if not MODIFIER.match(part))


def load_runs(results_dir):
    runs = {}
    for name in sorted(os.listdir(results_dir)):
        if not name.endswith(".json"):
            continue
        program = name[:-5]
        try:
            with open(os.path.join(results_dir, name), encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as error:
            print(f"warning: {name}: {error}", file=sys.stderr)
            continue
        for bench in data.get("benchmarks", []):
            if bench.get("run_type") != "iteration" or bench.get("error_occurred"):
                continue
            scale = UNIT_NS.get(bench.get("time_unit", "ns"), 1.0)
            key = (program, plain_name(bench.get("run_name", bench["name"])))
            entry = runs.setdefault(key, {"real": [], "cpu": []})
            entry["real"].append(bench["real_time"] * scale)
            entry["cpu"].append(bench["cpu_time"] * scale)
    return runs


def load_pairs(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 6 or fields[5] not in ("real", "cpu"):
                sys.exit(f"{path}:{number}: expected 6 tab-separated fields ending in real or cpu")
            pairs.append(dict(zip(("program", "what", "library", "peer", "peer_name", "time"),
                                  fields)))
    return pairs


def summary(times):
    median = statistics.median(times)
    spread = (max(times) - min(times)) / median if median > 0 else 0.0
    return median, spread


def format_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    results_dir, pairs_path, out_md, out_json = sys.argv[1:]
    runs = load_runs(results_dir)
    rows, missing = [], []
    for pair in load_pairs(pairs_path):
        library = runs.get((pair["program"], pair["library"]))
        peer = runs.get((pair["program"], pair["peer"]))
        if not library or not peer:
            missing.append(pair)
            continue
        lib_median, lib_spread = summary(library[pair["time"]])
        peer_median, peer_spread = summary(peer[pair["time"]])
        rows.append({**pair, "library_ns": lib_median, "peer_ns": peer_median,
                     "ratio": lib_median / peer_median if peer_median > 0 else float("inf"),
                     "library_spread": lib_spread, "peer_spread": peer_spread,
                     "repetitions": min(len(library[pair["time"]]), len(peer[pair["time"]]))})
    lines = ["| What | Peer | Library (median) | Peer (median) | Ratio | Spread (library / peer) |",
             "|---|---|---|---|---|---|"]
    for row in rows:
        lines.append(f"| {row['what']} | {row['peer_name']} | {format_ns(row['library_ns'])} | "
                     f"{format_ns(row['peer_ns'])} | {row['ratio']:.2f}x | "
                     f"{row['library_spread'] * 100:.0f} % / {row['peer_spread'] * 100:.0f} % |")
    text = "\n".join(lines) + "\n"
    if missing:
        text += "\nNot measured (the program or a benchmark did not run or is not built):\n"
        text += "".join(f"- {p['program']}: {p['what']} vs {p['peer_name']}\n" for p in missing)
    text += ("\nRatio = library median / peer median (below 1: the library is faster); spread ="
             " (slowest - fastest repetition) / median. Figures from a shared or loaded machine"
             " move by tens of percent between runs: compare ratios from the same run only.\n")
    os.makedirs(os.path.dirname(os.path.abspath(out_md)), exist_ok=True)
    with open(out_md, "w", encoding="utf-8") as f:
        f.write(text)
    with open(out_json, "w", encoding="utf-8") as f:
        json.dump({"rows": rows, "missing": missing}, f, indent=2)
    print(text, end="")


if __name__ == "__main__":
    main()
