# The one entry point: `make run` and `make test` are the whole set-up on a fresh Debian machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages the build, the tests and the benchmarks need.
DEB_BUILD  := build-essential cmake pkg-config zlib1g-dev libisal-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libfontconfig-dev fontconfig fonts-dejavu-core fonts-liberation xvfb xdotool imagemagick
DEB_TEST   := zip unzip python3 7zip libarchive-tools
DEB_CLANG  := clang
DEB_FUZZ   := clang libclang-rt-dev
DEB_BENCH  := 7zip libarchive-tools openssl time python3
DEB_LINT   := clang-format shellcheck
DEB_ALL    := $(DEB_BUILD) $(DEB_TEST) $(DEB_CLANG) $(DEB_FUZZ) $(DEB_LINT) $(EXTRA_DEBS)

.PHONY: all deps deps-bench configure build run install test lint clang asan tsan fuzz bench clean format

all: build

# Installs only what is missing, so a machine that has everything never touches apt.
deps:
	@missing=""; for p in $(DEB_ALL); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

deps-bench:
	@$(MAKE) --no-print-directory deps EXTRA_DEBS="$(DEB_BENCH)"

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what it runs: the kestrel tool and the installer with its payload (not the tests,
# benchmarks and fuzz replays, which `make test` and `make bench` build). The installer needs Qt 6;
# without it only the tool is built.
run: configure
	@targets=kestrel; \
	if cmake --build $(BUILD) --target help | grep -q 'ferrovan-setup'; then targets="$$targets ferrovan-setup"; fi; \
	cmake --build $(BUILD) -j $(JOBS) --target $$targets
	@if [ -x $(BUILD)/bin/ferrovan-setup ]; then \
	  tools/run-installer.sh $(BUILD); \
	else \
	  echo "The installer (ferrovan-setup) is not built (Qt 6 missing?); the kestrel tool is in $(BUILD)/bin."; \
	fi

# bin/kestrel, its manual page, and the engine's library, headers and CMake package under PREFIX
# (below DESTDIR when given: `make install DESTDIR=/tmp/stage PREFIX=/usr`).
PREFIX ?= /usr/local
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrel
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# After the run, the test names are checked: each says its case, and none is a byte dump of a
# parameter, a path, overlong or a duplicate.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	tools/check-test-names.sh $(BUILD)

# Gates that need no build: every C/C++ source as clang-format writes it, every shell script clean
# under shellcheck.
lint: deps
	tools/check-format.sh
	tools/check-shell.sh

# Everything built a second time with Clang (warnings are errors there too: it sees faults GCC lets
# pass, and the other way round), then every test run on that build. Release without debug
# information keeps the cold build short; the benchmarks are left out.
clang: deps
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Release -DKESTREL_BENCH=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The threaded extraction and test runs built with ThreadSanitizer: the tests that compare threaded
# runs with serial ones, and the extraction, decompression and encryption suites on two threads.
TSAN_BUILD ?= build-tsan
TSAN_FILTER ?= *ParallelRun*:ThreadedDirLoad*:Extract*:Decompress*:Events*:*OverwritePrompt*:*Attribute*:Failures/*:*EncryptedPeer*:Modes/*:OutputTarget*:*Password*:Sizes/*:TestRun*:*ZipCipher*:ZipCrypto*
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_TSAN=ON -DKESTREL_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target archive_tests
	KESTREL_TEST_THREADS=2 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(TSAN_BUILD)/bin/archive_tests --gtest_filter='$(TSAN_FILTER)'

# libFuzzer targets, built with clang, run for a short fixed time over the committed seed corpus.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	@if [ -x tools/run-fuzz.sh ]; then tools/run-fuzz.sh build-fuzz $(FUZZ_SECONDS); else echo "no fuzz targets yet"; fi

bench: deps-bench build
	@if [ -x bench/run.sh ]; then bench/run.sh $(BUILD); else echo "no benchmarks yet"; fi

format:
	git ls-files '*.cpp' '*.h' '*.hpp' '*.c' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) build-fuzz

# ---- Windows: a mingw-w64 cross-build, tested under Wine ---------------------------------------
# `make windows` cross-builds everything into $(WIN_BUILD)/bin (GoogleTest is built first from
# Debian's googletest sources with the same toolchain); `make test-windows` runs the Windows
# test binaries under Wine (headless, in the prefix $(WIN_BUILD)/wineprefix).
WIN_BUILD  ?= build-win
WIN_GTEST  := $(WIN_BUILD)/_gtest-prefix
WIN_TC     := $(CURDIR)/cmake/mingw-w64.cmake
DEB_WIN    := g++-mingw-w64-x86-64 libz-mingw-w64-dev libgcrypt-mingw-w64-dev googletest wine64 xvfb

.PHONY: deps-windows windows test-windows

deps-windows:
	@$(MAKE) --no-print-directory deps EXTRA_DEBS="$(DEB_WIN)"

$(WIN_GTEST)/lib/libgtest.a:
	cmake -S /usr/src/googletest -B $(WIN_BUILD)/_gtest -DCMAKE_TOOLCHAIN_FILE=$(WIN_TC) \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(abspath $(WIN_GTEST))
	cmake --build $(WIN_BUILD)/_gtest -j $(JOBS) --target install

$(WIN_BUILD)/CMakeCache.txt: | $(WIN_GTEST)/lib/libgtest.a
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(WIN_TC) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKS_WIN_GTEST_PREFIX=$(abspath $(WIN_GTEST)) -DKESTREL_BENCH=OFF

windows: deps-windows
	@$(MAKE) --no-print-directory $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j $(JOBS)

# A Wine client now and then loses its server between two programs ("recvmsg: Connection reset by
# peer") and ends at once. tools/ctest-wine.sh runs such a test again, up to three times in all,
# when its output shows that loss; a test that failed any other way fails the run at once.
test-windows: windows
	tools/ctest-wine.sh $(WIN_BUILD) --output-on-failure -j $(JOBS)
	tools/check-test-names.sh $(WIN_BUILD)
