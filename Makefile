# The two entry points of the README: `make run` and `make test`. Both install what they need.
#
# They build in folders of their own, each with the page built for a stand-in port of its own: the demo's
# stand-in listens on RUN_BACKEND_ORIGIN, the window tests start theirs on TEST_BACKEND_ORIGIN, so a demo
# left open never meets a test run. The tests' port lies below the range the system hands out as free ports
# (32768-60999 on Debian): no other test's connection or stand-in on a free port can be holding it when a
# window test starts its own. `run` builds only the program, `test` builds everything.
BUILD_DIR ?= build
RUN_BUILD_DIR ?= build-run
RUN_BACKEND_ORIGIN ?= 127.0.0.1:54321
TEST_BACKEND_ORIGIN ?= 127.0.0.1:27322
CMAKE_FLAGS ?=
RUN_CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean sanitize

# `run` opens a window: without a display it says so before anything is installed or built. HEADLESS=1
# runs the program on a virtual display instead (xvfb-run, which `deps` installs).
HEADLESS ?=
ifneq ($(filter run,$(MAKECMDGOALS)),)
ifeq ($(strip $(HEADLESS)$(DISPLAY)$(WAYLAND_DISPLAY)),)
$(error run: no display. Run it in a desktop session, over ssh -X, or as ./make.sh run HEADLESS=1 for a window nobody sees)
endif
endif
# A virtual display has no accessibility bus: without NO_AT_BRIDGE the toolkit warns of it at every start.
RUN_DISPLAY = $(if $(strip $(HEADLESS)),xvfb-run -a -s "-screen 0 1600x1200x24" env NO_AT_BRIDGE=1 )

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DONDREL_DEV_BACKEND_ORIGIN=$(TEST_BACKEND_ORIGIN) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	scripts/configure $(RUN_BUILD_DIR) -G Ninja -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_BENCH=OFF \
	  -DONDREL_DEV_BACKEND_ORIGIN=$(RUN_BACKEND_ORIGIN) $(RUN_CMAKE_FLAGS)
	cmake --build $(RUN_BUILD_DIR) -j $(JOBS) --target ondrel
	@$(RUN_DISPLAY)scripts/run-demo $(RUN_BUILD_DIR)

test: build
	scripts/run-tests $(BUILD_DIR)

# The native suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own, the
# window tests included (on a virtual display when none is set). Not part of `make test`: it is several times
# slower. The program's own code is instrumented; WebKit's processes are not, and a report inside a
# third-party library is suppressed only by the documented lists in tools/sanitizers/.
SANITIZE_DIR ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tools/sanitizers/ubsan.supp NO_AT_BRIDGE=1
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DONDREL_SANITIZE=ON -DONDREL_BUILD_BENCH=OFF \
	  -DONDREL_DEV_BACKEND_ORIGIN=$(TEST_BACKEND_ORIGIN) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	if [ -n "$${DISPLAY:-}" ]; then \
	  $(SANITIZE_ENV) ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j 4; \
	else \
	  $(SANITIZE_ENV) xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j 4; \
	fi

clean:
	rm -rf $(BUILD_DIR) $(RUN_BUILD_DIR)
