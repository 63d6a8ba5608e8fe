# The two entry points of the README: `make run` and `make test`. Both install what they need.
#
# They build in folders of their own, each with the page built for a stand-in port of its own: the demo's
# stand-in listens on RUN_BACKEND_ORIGIN, the window tests start theirs on TEST_BACKEND_ORIGIN, so a demo
# left open never meets a test run. `run` builds only the program, `test` builds everything.
BUILD_DIR ?= build
RUN_BUILD_DIR ?= build-run
RUN_BACKEND_ORIGIN ?= 127.0.0.1:54321
TEST_BACKEND_ORIGIN ?= 127.0.0.1:54322
CMAKE_FLAGS ?=
RUN_CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DONDREL_DEV_BACKEND_ORIGIN=$(TEST_BACKEND_ORIGIN) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	cmake -S . -B $(RUN_BUILD_DIR) -G Ninja -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_BENCH=OFF \
	  -DONDREL_DEV_BACKEND_ORIGIN=$(RUN_BACKEND_ORIGIN) $(RUN_CMAKE_FLAGS)
	cmake --build $(RUN_BUILD_DIR) -j $(JOBS) --target ondrel
	scripts/run-demo $(RUN_BUILD_DIR)

test: build
	scripts/run-tests $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(RUN_BUILD_DIR)
