# make run: build and start the program on the demo folder. make test: build and run every test.
.PHONY: run test deps build-release build-dev format format-check demo bench fuzz web

JOBS ?= $(shell nproc)

deps:
	@tools/install-deps.sh

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

build-dev: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

demo: build-release
	@tools/make-demo.sh build/demo

run: demo
	cd build/demo && ../release/host/korvan $(ARGS)

test: build-dev
	tools/format-check.sh
	ctest --preset dev
	tools/run-extra-tests.sh

web: deps
	@tools/build-web.sh
	@echo "The web page is in build/web: open build/web/index.html in a browser, or serve the folder"
	@echo "with any static file server (python3 -m http.server -d build/web) and open its address."

bench: build-release
	build/release/bench/korvan-bench
	@if [ -x build/release/bench/korvan-bench-terminal ]; then build/release/bench/korvan-bench-terminal; fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	tools/format-check.sh
