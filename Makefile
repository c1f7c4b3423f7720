# The two commands of the README: `make demo` and `make test`.
# Each installs the Debian packages it needs, configures and builds.

.PHONY: all setup build-sanitize build-release test demo format-check clean

all: build-release

setup:
	./scripts/setup

build-sanitize: setup
	cmake --preset sanitize
	cmake --build --preset sanitize

build-release: setup
	cmake --preset release
	cmake --build --preset release

test: build-sanitize
	ctest --preset sanitize

demo: build-release
	./scripts/demo build/release

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
