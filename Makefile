# Longshot — the two everyday commands are `make play` and `make test`.
.PHONY: play test build bench deps debug clean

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

test: debug
	@ctest --preset debug

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@bash scripts/run-bench.sh build/release/bench

clean:
	rm -rf build
