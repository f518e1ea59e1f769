# Longshot — the two everyday commands are `make play` and `make test`.
.PHONY: play test build bench deps debug clean fuzz fuzz-build prove

# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target longshot

debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug

play: build
	@bash scripts/play.sh

# The debug tests, then a few seconds of each fuzz target on its seed corpus (clang build).
test: debug
	@ctest --preset debug
	@$(MAKE) --no-print-directory fuzz-build
	@ctest --preset fuzz

fuzz-build: deps
	@bash fuzz/check_toolchain.sh "make $@"
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

# Every fuzz target for FUZZ_SECONDS from its corpus; new inputs and findings stay in build/fuzz.
fuzz: fuzz-build
	@bash fuzz/run_fuzz.sh --build build/fuzz --time $(FUZZ_SECONDS)

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@bash scripts/run-bench.sh build/release/bench

# Every level won and each of its listed losses reached by the bot, headless, PROVE_JOBS games at a time.
PROVE_JOBS ?= 4
prove: build
	@build/release/longshot --prove --jobs $(PROVE_JOBS)

clean:
	rm -rf build
