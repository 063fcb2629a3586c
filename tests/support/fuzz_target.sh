#!/usr/bin/env bash
# Runs one libFuzzer target over a copy of a seed corpus (the seeds stay as
# they are; what the run adds is thrown away with the copy).
# Usage: fuzz_target.sh <target> <seed folder> [seconds | runs=<N>]
#   seconds: a time-limited search (default 10)
#   runs=N:  N inputs from a fixed seed, the same inputs every time (CI)
set -euo pipefail
target="$1"
seeds="$2"
limit="${3:-10}"
if [[ "$limit" == runs=* ]]; then
  budget=(-runs="${limit#runs=}" -seed=1)
else
  budget=(-max_total_time="$limit")
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus/"
name="$(basename "$target")"
# A crash input is written to the current folder: keep it (artifact_prefix).
if ! "$target" "${budget[@]}" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="${FUZZ_ARTIFACTS:-$PWD}/$name-" "$work/corpus" >"$work/log" 2>&1; then
  echo "$name found a problem:"; tail -60 "$work/log"
  exit 1
fi
grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "$work/log" | tail -1 || true
