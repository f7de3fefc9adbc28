# The two set-up commands: `make demo` and `make test`. Both install what is missing first:
# `make demo` only what building and running need, `make test` also what the tests need.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 30
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps deps-test demo release test asan reltest test-release bench fuzz format format-check clean

deps:
	@scripts/deps.sh build

deps-test:
	@scripts/deps.sh test

release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF
	cmake --build build/release -j $(JOBS)

demo: release
	@scripts/demo.sh build/release

asan: deps-test
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)

test: asan
	cd build/asan && ctest --output-on-failure -j $(JOBS)

# The Release configuration users run (-O3, link-time optimisation), with the tests: floating-point
# results may differ from the sanitizer build's, so the whole suite runs there too.
reltest: deps-test
	cmake -S . -B build/reltest -DCMAKE_BUILD_TYPE=Release
	cmake --build build/reltest -j $(JOBS)

test-release: reltest
	cd build/reltest && ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/deps.sh bench
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@mkdir -p build/bench/meshes
	cp -u tests/data/meshes/*.stl build/bench/meshes/
	@[ -f build/bench/meshes/plate_200k_bin.stl ] || \
		/usr/bin/python3 tests/data/meshes/make_meshes.py build/bench/meshes --large
	@[ -f build/bench/meshes/plate_1m_bin.stl ] || \
		/usr/bin/python3 tests/data/meshes/make_meshes.py build/bench/meshes --huge
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# The libFuzzer targets of tests/fuzz, built with clang++ and the sanitizers, each run for
# FUZZ_SECONDS seconds (`make fuzz FUZZ_SECONDS=900` runs them long).
fuzz:
	@scripts/deps.sh fuzz
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DQUILLON_TESTS=OFF -DQUILLON_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

format:
	@scripts/deps.sh format
	clang-format -i $(SOURCES)

format-check:
	@scripts/deps.sh format
	clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
