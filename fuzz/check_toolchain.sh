#!/usr/bin/env bash
# Says clearly, and fails, when the fuzz build cannot be made here: it needs clang with libFuzzer
# and the sanitizer runtimes (Debian's clang and libclang-rt-N-dev; `make deps` installs them).
set -u
what="${1:-the fuzz build}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "$what: clang++ is missing; the fuzz targets need Debian's clang (run make deps). The fuzz step did not run." >&2
  exit 1
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
  echo "$what: clang++ cannot link a libFuzzer target (is libclang-rt-N-dev installed? run make deps):" >&2
  sed 's/^/  /' "$probe/log" | head -5 >&2
  echo "The fuzz step did not run." >&2
  exit 1
fi
