# The two commands of the README: `make demo` and `make test`.
# Each installs the Debian packages it needs, configures and builds.

.PHONY: all setup build-sanitize build-release test demo fuzz format-check clean

all: build-release

setup:
	./scripts/setup

build-sanitize: setup
	cmake --preset sanitize
	cmake --build --preset sanitize

build-release: setup
	cmake --preset release
	cmake --build --preset release

# Every processor runs tests; the terminal tests wait on what the screen shows,
# so that they hold under the load.
test: build-sanitize
	ctest --preset sanitize -j$$(nproc)

demo: build-release
	./scripts/demo build/release

# The fuzz targets, built with clang and libFuzzer, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	./scripts/setup fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	./scripts/fuzz build/fuzz $(FUZZ_SECONDS)

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
