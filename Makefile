# Set-up, build and checks on a fresh Debian 12 machine.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= 2

.PHONY: all deps build test demo gallery looks clean windows golden fuzz

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The film look on the built-in clip (looks/demo.look: pushed a little past the defaults so it
# reads at a glance): 4 s (walk, stop, turn, walk back) at a silent-film 18 fps and 640x360, so
# build and render stay under two minutes on a 2-core machine with llvmpipe.
DEMO_SETTINGS = --look looks/demo.look

demo: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target fxrender
	mkdir -p out
	$(BUILD)/fxrender render --input demo: --output out/demo.mp4 --sheet out/demo-sheet.png \
		--size 640x360 --fps 18 --duration 4 $(DEMO_SETTINGS)
	@echo "make demo: wrote $(CURDIR)/out/demo.mp4 and $(CURDIR)/out/demo-sheet.png"

# docs/gallery: one sheet per control that changes the picture, each a sweep of the built-in
# clip at a small size (JPEG, so the grain stays small on disk). A few minutes on llvmpipe.
GALLERY_SWEEP = $(BUILD)/fxrender sweep --quality 75
LOOK_CONTROLS = Grain Scratches Flicker Vignette Contrast Volume_3D Mix

gallery: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target fxrender
	mkdir -p docs/gallery
	for control in $(LOOK_CONTROLS); do \
		$(GALLERY_SWEEP) --param $$control --size 192x108 --output docs/gallery/$$control.jpg || exit 1; \
	done
	$(GALLERY_SWEEP) --param Material --set Debris=1 --set Scope=Person --at 1.5 --lead 1 --size 160x90 \
		--values "Fragment,Solid,Leaf Paper,Water,Viscous,Gas Fire,Light,Sparks,Sand Dust,Digital" \
		--output docs/gallery/Material.jpg
	$(GALLERY_SWEEP) --param Studio_3D --set Scope=Person --steps 3 --size 192x108 --output docs/gallery/Studio_3D.jpg
	$(GALLERY_SWEEP) --param Motion_Mode --at 1.5 --lead 1 --size 192x108 --output docs/gallery/Motion_Mode.jpg
	$(GALLERY_SWEEP) --param Scope --set "Mask_Source=Luma Key" --size 192x108 --output docs/gallery/Scope.jpg
	$(GALLERY_SWEEP) --param Render_Scale --size 320x180 --output docs/gallery/Render_Scale.jpg
	@du -ch docs/gallery/*.jpg | tail -1

# docs/looks: each look of looks/ on the built-in clip, a contact sheet (input above, the look
# below) of 2 s at 240x135, as JPEG. About half a minute on llvmpipe.
looks: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target fxrender
	mkdir -p docs/looks
	for look in looks/*.look; do \
		name=$$(basename $$look .look); \
		$(BUILD)/fxrender render --look $$look --size 240x135 --fps 18 --duration 2 \
			--output docs/looks/$$name-last.png --sheet docs/looks/$$name-sheet.png || exit 1; \
		ffmpeg -v error -y -i docs/looks/$$name-sheet.png -q:v 6 docs/looks/$$name.jpg || exit 1; \
		rm docs/looks/$$name-last.png docs/looks/$$name-sheet.png; \
	done

# Rewrites the golden frames in tests/golden/ from the current build: only on purpose, after
# looking at what changed (the test names each case's difference).
golden: build
	cd $(BUILD) && FX_GOLDEN_UPDATE=1 ctest -R GoldenFrames --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) out

# The Windows x64 plug-in DLLs, cross-compiled with MinGW-w64 into build-win/, with their
# Windows tests; `ctest --test-dir build-win` runs those under Wine.
windows:
	scripts/install-windows-deps
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win -j$(JOBS)

# The plugMain fuzz target (tests/fuzz), built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, run for FUZZ_SECONDS on the repository's corpus.
# New inputs go to build-fuzz/corpus; a finding is written to build-fuzz/ as crash-<hash>, and
# `build-fuzz/PlugMainFuzzer <file>` replays it. Mesa keeps allocations until exit, so leak
# detection would only report the driver. The time limit per input is far above the slowest
# input seen (20 s on a loaded machine): only a hang trips it.
FUZZ_SECONDS ?= 60
FUZZ_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz:
	scripts/install-fuzz-deps
	cmake -S . -B build-fuzz -DFX_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build-fuzz -j$(JOBS) --target PlugMainFuzzer
	mkdir -p build-fuzz/corpus
	cd build-fuzz && $(FUZZ_ENV) ./PlugMainFuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=512 -len_control=0 -timeout=600 \
		-dict=$(CURDIR)/tests/fuzz/plugmain.dict -print_final_stats=1 corpus $(CURDIR)/tests/fuzz/corpus
