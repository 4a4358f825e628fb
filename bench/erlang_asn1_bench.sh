#!/usr/bin/env bash
# Erlang's asn1 (aligned PER) beside bench_asn1 on the same RAS octets: the
# handset's RRQ and the full sample RRQ, encoded and decoded. The two run in
# turns for several rounds (the machine may be shared); prints the median
# rates of each and the ratios of ours to Erlang's, for the encode, the
# decode and a message encoded and decoded.
#   bench/erlang_asn1_bench.sh [build dir (a Release tree)] [rounds] [seconds a rate]
# The build dir needs the bench_asn1 target built (it compiles the Erlang side).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build/release}"
rounds="${2:-5}"
seconds="${3:-1.0}"
bench="$build/bin/bench_asn1"
beams="$build/bench/erlang"
[ -x "$bench" ] || { echo "no $bench: build the bench_asn1 target" >&2; exit 1; }
[ -f "$beams/asn1_bench.beam" ] || { echo "no $beams/asn1_bench.beam (erlc missing?)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$bench" --octets > "$tmp/octets.hex"
for ((i = 0; i < rounds; ++i)); do
  "$bench" --benchmark_filter='^BM_(Encode|Decode)(Full)?RRQ$' \
    --benchmark_min_time="$seconds" --benchmark_format=csv 2>/dev/null |
    grep '^"BM_' >> "$tmp/ours.csv"
  # One scheduler: one core, as ours.
  erl +S 1 -noshell -pa "$beams" -run asn1_bench main "$tmp/octets.hex" "$seconds" \
    >> "$tmp/erlang.txt"
done
python3 - "$tmp/ours.csv" "$tmp/erlang.txt" <<'PY'
import csv, statistics, sys
ours, erl = {}, {}
with open(sys.argv[1]) as f:
    for row in csv.reader(f):
        # name, iterations, real_time, cpu_time, time_unit, ...: the rate from CPU time
        name, cpu, unit = row[0], float(row[3]), row[4]
        scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1.0}[unit]
        op, msg = ("encode", name[len("BM_Encode"):]) if name.startswith("BM_Encode") else \
                  ("decode", name[len("BM_Decode"):])
        ours.setdefault((msg, op), []).append(scale / cpu)
same = True
with open(sys.argv[2]) as f:
    for line in f:
        msg, octets, enc, dec, ok = line.split()
        erl.setdefault((msg, "encode"), []).append(float(enc))
        erl.setdefault((msg, "decode"), []).append(float(dec))
        erl.setdefault((msg, "octets"), [int(octets)])
        same = same and ok == "true"
med = lambda v: statistics.median(v)
rounds = len(next(iter(ours.values())))
print(f"medians of {rounds} interleaved rounds, per second on one core")
print(f"{'message':<8} {'octets':>6} {'op':<10} {'ours':>12} {'Erlang':>12} {'ratio':>7}")
for msg in ("RRQ", "FullRRQ"):
    o = {op: med(ours[(msg, op)]) for op in ("encode", "decode")}
    e = {op: med(erl[(msg, op)]) for op in ("encode", "decode")}
    o["both"] = 1 / (1 / o["encode"] + 1 / o["decode"])
    e["both"] = 1 / (1 / e["encode"] + 1 / e["decode"])
    for op in ("encode", "decode", "both"):
        print(f"{msg:<8} {erl[(msg, 'octets')][0]:>6} {op:<10} {o[op]:>12.0f} {e[op]:>12.0f}"
              f" {o[op] / e[op]:>6.2f}x")
print("Erlang re-encodes our octets identically:", "yes" if same else "NO")
PY
