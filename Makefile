# Quick start: `make demo` and `make test`. Both install missing Debian packages first.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G "Unix Makefiles"

# `make install` copies the plug-in into ~/.clap, where CLAP hosts look for a
# user's plug-ins. With PREFIX (for example /usr) or DESTDIR it goes into
# $(DESTDIR)$(PREFIX)/lib/clap instead (PREFIX defaults to /usr then), as packages do.
PREFIX ?=
DESTDIR ?=
ifeq ($(strip $(PREFIX)$(DESTDIR)),)
CLAP_DIR := $(HOME)/.clap
INSTALL_PREFIX :=
else
CLAP_DIR := lib/clap
INSTALL_PREFIX := --prefix "$(or $(PREFIX),/usr)"
endif

.PHONY: deps test test-plan test-asan test-tsan demo bench release install clean

deps:
	@bash tools/install-deps.sh

# Says what it will do first, then does it in order.
test:
	@$(MAKE) --no-print-directory test-plan
	@$(MAKE) --no-print-directory deps
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan

# The test programs as tests/CMakeLists.txt makes them: one per folder of test
# files, and one for each file that replaces the global operator new.
TEST_FILES := $(shell find tests -name '*Test.cpp' -not -path 'tests/support/*')
THREAD_TEST_FILES := $(filter %ThreadTest.cpp,$(TEST_FILES))
OWN_NEW_PATTERN := tests/support/AllocationCounter\.h|operator new *[(]
own_new_files = $(if $(1),$(shell grep -lE '$(OWN_NEW_PATTERN)' $(1)))
test_programs = $(words $(sort $(dir $(filter-out $(call own_new_files,$(1)),$(1)))) $(call own_new_files,$(1)))

test-plan:
	@echo "make test will:"
	@echo "  1. install missing Debian packages (tools/install-deps.sh);"
	@echo "  2. build every library, the plug-in, the test host and the $(call test_programs,$(TEST_FILES)) test programs"
	@echo "     (one per folder of tests, $(words $(TEST_FILES)) test files) under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "     in build/asan, and run all tests there (ctest, one entry per test file);"
	@echo "  3. build the $(call test_programs,$(THREAD_TEST_FILES)) two-thread test programs ($(words $(THREAD_TEST_FILES)) *ThreadTest.cpp files) under ThreadSanitizer"
	@echo "     in build/tsan, and run them."
	@echo "  A compiler warning from the project's own code fails both builds."

# All tests, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@echo "== Building everything under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan)"
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVOV_SANITIZER=address -DROVOV_WARNINGS_AS_ERRORS=ON
	cmake --build build/asan -j $(JOBS)
	@echo "== Running every test (build/asan)"
	cd build/asan && ctest --output-on-failure -j $(JOBS)

# The two-thread tests, under ThreadSanitizer.
test-tsan:
	@echo "== Building the two-thread tests under ThreadSanitizer (build/tsan)"
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVOV_SANITIZER=thread -DROVOV_WARNINGS_AS_ERRORS=ON
	cmake --build build/tsan -j $(JOBS)
	@echo "== Running the two-thread tests (build/tsan)"
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

release: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

# Builds the plug-in and the test host, and renders the demo phrase into build/release/demo.wav.
demo: release
	cmake --build build/release -j $(JOBS) --target demo

# The plug-in, built for release, into ~/.clap (or $(DESTDIR)$(PREFIX)/lib/clap).
install: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release "-DROVOV_CLAP_INSTALL_DIR=$(CLAP_DIR)"
	cmake --build build/release -j $(JOBS) --target rovov_clap
	DESTDIR="$(DESTDIR)" cmake --install build/release $(INSTALL_PREFIX)

bench: release
	cmake --build build/release -j $(JOBS) --target benchmarks
	@for b in build/release/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
