#!/usr/bin/env bash
# Runs the FTP and WebDAV fuzz targets over their seed corpora (corpus/<target>).
# Usage: run_fuzz.sh <fuzz build dir> [seconds | runs=<N>]
#   seconds: a time-limited search per target (default 10)
#   runs=N:  N inputs from a fixed seed, the same inputs every time (CI)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$1"
limit="${2:-10}"
status=0
for target in ftp_listing ftp_reply dav_xml; do
  "$here/../../support/fuzz_target.sh" "$bin/remote_fuzz_$target" "$here/corpus/$target" "$limit" || status=1
done
exit $status
