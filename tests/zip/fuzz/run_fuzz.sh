#!/usr/bin/env bash
# Runs every ZIP fuzz target over a seed corpus of archives made by zip and 7z.
# Usage: run_fuzz.sh <fuzz build dir> [seconds]      -- a time-limited search
#        run_fuzz.sh <fuzz build dir> runs=<N>       -- N inputs from a fixed seed:
#                                                      the same inputs every time (CI)
set -euo pipefail
bin="$1"
limit="${2:-10}"
if [[ "$limit" == runs=* ]]; then
  budget=(-runs="${limit#runs=}" -seed=1)
else
  budget=(-max_total_time="$limit")
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/sub" "$work/corpus"
printf 'hello, archive\n' > "$work/src/a.txt"
seq 1 600 | sha256sum | head -c 64 > "$work/src/sub/b.txt"
seq 1 400 >> "$work/src/sub/b.txt"
: > "$work/src/empty.txt"
# Fixed times, so that the stored and deflated seeds are the same every run.
find "$work/src" -exec touch -d '2020-01-02 03:04:05' {} +
(
  cd "$work/src"
  zip -q -r -9 "$work/corpus/deflated.zip" .
  zip -q -r -0 "$work/corpus/stored.zip" .
  zip -q -r -fz "$work/corpus/zip64.zip" .
  zip -q -r -P secret "$work/corpus/traditional.zip" .
  7z a -tzip -mem=AES256 -psecret "$work/corpus/aes.zip" . >/dev/null
)
status=0
for target in headers data; do
  mkdir -p "$work/corpus-$target"
  cp "$work"/corpus/*.zip "$work/corpus-$target/"
  if ! "$bin/zip_fuzz_$target" "${budget[@]}" -rss_limit_mb=2048 -print_final_stats=0 \
      "$work/corpus-$target" >"$work/$target.log" 2>&1; then
    echo "zip_fuzz_$target found a problem:"; tail -60 "$work/$target.log"; status=1
  else
    grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "$work/$target.log" | tail -1 || true
  fi
done
exit $status
