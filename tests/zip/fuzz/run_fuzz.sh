#!/usr/bin/env bash
# Runs every ZIP fuzz target over a seed corpus of archives made by zip and 7z
# and of shrunk and imploded streams.
# Usage: run_fuzz.sh <fuzz build dir> [seconds]      -- a time-limited search
#        run_fuzz.sh <fuzz build dir> runs=<N>       -- N inputs from a fixed seed:
#                                                      the same inputs every time (CI)
set -euo pipefail
bin="$1"
limit="${2:-10}"
run_target="$(dirname "$0")/../../support/fuzz_target.sh"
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
# Entries of the older methods (8 header bytes of the data target, then the
# stream), made by the test writers of tests/zip/LegacyZipWriter.
cp "$(dirname "$0")"/seeds/*.bin "$work/corpus/"
status=0
for target in headers data; do
  "$run_target" "$bin/zip_fuzz_$target" "$work/corpus" "$limit" || status=1
done
exit $status
