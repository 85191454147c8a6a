# The README's two commands. Both install what is missing, configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)
# The tests share one JACK server and one PulseAudio server; more than four at a time
# make a machine without real-time scheduling miss JACK periods.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVADEL_WERROR=$(or $(MORVADEL_WERROR),OFF)

# `make install PREFIX=... DESTDIR=...` installs the build; `make package` builds the
# Debian package BUILD/morvadel_VERSION_ARCH.deb.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test build deps configure clean fuzz install package check-package

run: build
	./$(BUILD)/app/morvadel

test: build
	scripts/test-services run -- ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 600

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	scripts/install-deps

clean:
	rm -rf $(BUILD)

# The libFuzzer targets in a clang build of their own, each run briefly.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVADEL_FUZZ=ON -DMORVADEL_WERROR=$(or $(MORVADEL_WERROR),OFF)
	cmake --build build-fuzz -j $(JOBS)
	ctest --test-dir build-fuzz -L fuzz --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cmake --build $(BUILD) --target package

# Validators, lintian, and the package installed into a fresh Debian root (needs root).
check-package: package
	scripts/check-package $(BUILD)
