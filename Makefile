# make run: build and start the program on the demo folder. make test: build and run every test.
.PHONY: run test deps build-release build-dev format format-check lint coverage demo bench fuzz web \
	install deb dist

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# The version is set once, in CMakeLists.txt.
VERSION := $(shell sed -n -E 's/^project.korvan VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)

deps:
	@tools/install-deps.sh test

build-release:
	@tools/install-deps.sh run
	cmake --preset release -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF >/dev/null
	cmake --build --preset release -j $(JOBS) --target korvan_program

build-dev: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

# The demo folder is kept when it exists, so a converted pilot can be looked at; delete it to
# start afresh.
demo: build-release
	@[ -f build/demo/ACE.CHR ] || python3 tools/make-demo.py build/demo

run: demo
	cd build/demo && ../release/host/korvan $(ARGS)

test: build-dev
	tools/format-check.sh
	ctest --preset dev
	tools/run-extra-tests.sh

# Into PREFIX (default /usr/local; `make install PREFIX=~/.local` for yourself); DESTDIR is
# honoured for staging.
install: build-release
	cmake --install build/release --prefix $(PREFIX)

deb:
	@tools/install-deps.sh deb
	@$(MAKE) --no-print-directory build-release
	cd build/release && cpack -B $(CURDIR)/build/dist
	@rm -rf build/dist/_CPack_Packages
	@echo "The package is build/dist/korvan_$(VERSION)_$$(dpkg --print-architecture).deb"

web:
	@tools/install-deps.sh web
	@tools/build-web.sh
	@echo "build/web/korvan.html is the whole page in one file: open it in a browser, or send it."
	@echo "build/web/site is the page for a static web server (python3 -m http.server -d build/web/site)."

dist: web
	@tools/make-dist.sh "$(VERSION)"

bench:
	@tools/install-deps.sh test
	cmake --preset release -DKORVAN_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS)
	build/release/bench/korvan-bench
	@if [ -x build/release/bench/korvan-bench-terminal ]; then build/release/bench/korvan-bench-terminal; fi

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	tools/format-check.sh

# clang-tidy with the checks in .clang-tidy; any finding fails.
lint: deps
	tools/lint.sh

# The share of each folder's lines that the tests run.
coverage: deps
	tools/coverage.sh
