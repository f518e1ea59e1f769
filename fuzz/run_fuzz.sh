#!/usr/bin/env bash
# Runs fuzz targets of the fuzz build, each for a while from its seed corpus, and prints per target
# the executions and any finding. Exit status 1 when a target found something or did not run.
#
#   fuzz/run_fuzz.sh [--build DIR] [--time SECONDS] [--fresh-corpus] [--seed N] [TARGET...]
#
# TARGET is fuzz_save, fuzz_scene, ... (all fuzz_* of the build folder when none is named).
# New inputs are kept in DIR/fuzz-corpus/<name>/ (emptied first with --fresh-corpus), so a longer
# run goes on from the last; findings land in DIR/fuzz-findings/<name>/, the full output in
# DIR/fuzz-logs/<name>.log. The seed corpus in tests/fuzz/<name>/ is only read.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/fuzz"
TIME=60
FRESH=0
SEED=""
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$2"; shift 2 ;;
    --time) TIME="$2"; shift 2 ;;
    --fresh-corpus) FRESH=1; shift ;;
    --seed) SEED="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "run_fuzz: unknown option $1" >&2; exit 2 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done

if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in "$BUILD"/fuzz_*; do
    [ -x "$f" ] && TARGETS+=("$(basename "$f")")
  done
fi
if [ ${#TARGETS[@]} -eq 0 ]; then
  echo "run_fuzz: no fuzz targets in $BUILD (build the \"fuzz\" preset first)" >&2
  exit 1
fi

status=0
for target in "${TARGETS[@]}"; do
  name="${target#fuzz_}"
  exe="$BUILD/$target"
  seeds="$ROOT/tests/fuzz/$name"
  corpus="$BUILD/fuzz-corpus/$name"
  findings="$BUILD/fuzz-findings/$name"
  log="$BUILD/fuzz-logs/$name.log"
  if [ ! -x "$exe" ]; then
    echo "$target: not built ($exe)"
    status=1
    continue
  fi
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "$target: no seed corpus in $seeds"
    status=1
    continue
  fi
  [ "$FRESH" -eq 1 ] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  args=(-max_total_time="$TIME" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
        -artifact_prefix="$findings/")
  [ -f "$ROOT/tests/fuzz/$name.dict" ] && args+=(-dict="$ROOT/tests/fuzz/$name.dict")
  [ -n "$SEED" ] && args+=(-seed="$SEED")
  before="$(ls "$findings")"
  "$exe" "${args[@]}" "$corpus" "$seeds" >"$log" 2>&1
  rc=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  new="$(comm -13 <(echo "$before") <(ls "$findings"))"
  if [ "$rc" -eq 0 ] && [ -n "$runs" ] && [ -z "$new" ]; then
    echo "$target: ${runs} executions in ${TIME} s, coverage ${cov:-?} edges, no finding"
    continue
  fi
  status=1
  echo "$target: FINDING after ${runs:-?} executions (exit $rc); log $log"
  for f in $new; do echo "  input: $findings/$f"; done
  # The sanitizer's or the check's own words, and the top of the stack.
  grep -E -m3 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|FUZZ CHECK FAILED|SUMMARY:|terminate called|what\(\):' "$log" | sed 's/^/  /'
  # Frames in the game's own code first; the fuzzer's and the runtime's say little.
  frames="$(grep -E '^ +#[0-9]+ ' "$log" | grep -E "$ROOT/(src|fuzz)/" | head -6)"
  [ -z "$frames" ] && frames="$(grep -E '^ +#[0-9]+ ' "$log" | head -6)"
  echo "$frames" | sed -e 's/ (BuildId: [0-9a-f]*)//' -e "s|$ROOT/||g" | cut -c1-220 | sed 's/^/  /'
  echo "  reproduce: $exe $findings/<input>   (LONGSHOT_FUZZ_LOG=1 to see the game's log)"
done
exit $status
