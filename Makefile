# The two commands of a fresh machine:
#   make test   installs what is missing, builds the debug preset, runs every test
#   make run    installs what is missing, builds the release preset, starts the main program
#   make run-desktop  the same, then starts the desktop client on the demo project
# and for developers:
#   make bench  release build, then every benchmark
#   make format clang-format over the tree

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVOR_WERROR=ON
endif

.PHONY: deps debug release test run run-desktop bench format clean

deps:
	@scripts/install-deps

debug: deps
	@cmake --preset debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset debug -j $(JOBS)

release: deps
	@cmake --preset release $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset release -j $(JOBS)

test: debug
	@ctest --preset debug -j $(JOBS)

run: release
	@scripts/run-main

run-desktop: release
	@scripts/run-desktop

# every benchmark runs; the target fails when any of them failed
bench: release
	@failed=""; \
	for b in build/release/bench/*/bench_*; do \
		[ -x "$$b" ] || continue; \
		echo "== $$b"; \
		"$$b" || failed="$$failed $$b"; \
	done; \
	if [ -n "$$failed" ]; then echo "failed:$$failed" >&2; exit 1; fi

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
