# Two entry points: `make run` builds and starts the program, `make test` builds and runs every test,
# in a normal build and under AddressSanitizer and UndefinedBehaviorSanitizer, checks a build without
# widgets (the headless machine's), and then builds, installs and removes the Debian package.
# Both first install, with apt-get, whatever the machine lacks.

BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_CORE ?= build-headless
BUILD_PKG  ?= build-package
JOBS       ?= $(shell nproc)
# Most suites spend their time waiting (namespaces, brokers, time-outs), so more of them run at once
# than there are cores; each keeps its own namespaces, ports and settings folder.
TEST_JOBS  ?= 6
CMAKE_GEN  := -G Ninja

.PHONY: run test deps programs build build-san build-headless package package-test bench bench-service format clean

run: programs
	./$(BUILD)/bin/orbeck

test: build build-san build-headless
	cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j$(TEST_JOBS)
	cd $(BUILD_CORE) && ctest --output-on-failure -j$(TEST_JOBS)
	./scripts/package-test.sh

deps:
	./scripts/install-deps.sh

# What `make run` needs: the programs alone, without the tests and benchmarks.
programs: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target programs

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-san: deps
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORBECK_SANITIZE=ON -DORBECK_BUILD_BENCH=OFF
	cmake --build $(BUILD_SAN) -j $(JOBS)

# The build for a machine without a desktop: the core and the programs on it, no widgets, and the
# checks of what they link and ship. The suites are left out: their code and flags are the normal
# build's, which runs them.
build-headless: deps
	cmake -S . -B $(BUILD_CORE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBECK_GUI=OFF \
		-DORBECK_BUILD_BENCH=OFF -DORBECK_TEST_SUITES=OFF
	cmake --build $(BUILD_CORE) -j $(JOBS)

# The Debian packages, in $(BUILD_PKG)/: built for /usr, with Debian's compiler and linker
# hardening flags, without tests or benchmarks; CPack strips the programs.
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(BUILD_PKG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
		-DORBECK_BUILD_TESTS=OFF -DORBECK_BUILD_BENCH=OFF
	cmake --build $(BUILD_PKG) -j $(JOBS)
	cd $(BUILD_PKG) && cpack -G DEB

# Builds the packages, checks them with lintian, installs, runs and removes them (needs root).
package-test:
	./scripts/package-test.sh

bench: build
	cmake --build $(BUILD) --target benchmarks
	for b in $(BUILD)/bench/bench_*; do $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# The relay's CPU per order against nginx's per request, and its throughput against an MQTT floor,
# as ratios from one run (needs root for its network namespace, and nginx); then status questions
# answered from the box's cache beside wake orders, in one run; the broker's deliveries per order
# with one relay and with four; the web page's requests beside orders (wrk); then the service
# under a swarm of simulated boxes, on one Mosquitto and on a three-node NATS cluster (tens of
# thousands of boxes: many minutes, and gigabytes of memory).
bench-service: build
	./scripts/install-deps.sh nginx wrk nats-server python3
	cmake --build $(BUILD) --target benchmarks box-swarm order-driver order-match
	./bench/relay-ratios.sh $(BUILD)
	./bench/relay-status.sh $(BUILD)
	./bench/relay-deliveries.sh $(BUILD) 1
	./bench/relay-deliveries.sh $(BUILD) 4
	./bench/relay-page.sh $(BUILD)
	./bench/swarm-mosquitto.sh $(BUILD)
	./bench/swarm-nats.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_CORE) $(BUILD_PKG)
