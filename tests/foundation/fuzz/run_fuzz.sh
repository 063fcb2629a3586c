#!/usr/bin/env bash
# Runs the foundation fuzz targets over their seed corpora (corpus/<target>).
# Usage: run_fuzz.sh <fuzz build dir> [seconds | runs=<N>] [target...]
#   seconds: a time-limited search per target (default 10)
#   runs=N:  N inputs from a fixed seed, the same inputs every time (CI)
#   targets: language_file, stored_texts (default both)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$1"
limit="${2:-10}"
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(language_file stored_texts)
status=0
for target in "${targets[@]}"; do
  "$here/../../support/fuzz_target.sh" "$bin/foundation_fuzz_$target" "$here/corpus/$target" "$limit" || status=1
done
exit $status
