# Quick start: `make demo` and `make test`. Both install missing Debian packages first.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G "Unix Makefiles"

.PHONY: deps test test-asan test-tsan demo bench release clean

deps:
	@bash tools/install-deps.sh

test: deps test-asan test-tsan

# All tests, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVOV_SANITIZER=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS)

# The two-thread tests, under ThreadSanitizer.
test-tsan:
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVOV_SANITIZER=thread
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

release: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

# Builds the plug-in and the test host, and renders the demo phrase into build/release/demo.wav.
demo: release
	cmake --build build/release -j $(JOBS) --target demo

bench: release
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
