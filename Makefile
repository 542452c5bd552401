# Thin wrapper over CMake: each target installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build bench mutants install deb screenshots clean

build:
	tools/install-deps run
	tools/configure $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/planecurve

test:
	tools/install-deps test
	BUILD=$(BUILD) tools/run-tests

bench:
	tools/install-deps bench
	tools/configure $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/run-benchmarks

mutants:
	tools/install-deps test
	tools/mutants --scratch $(BUILD)-mutants

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

deb:
	tools/install-deps package
	tools/build-deb $(BUILD)-deb

screenshots: build
	tools/install-deps screenshots
	tools/make-screenshots $(BUILD)/planecurve docs

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-deb $(BUILD)-deb-again $(BUILD)-mutants
