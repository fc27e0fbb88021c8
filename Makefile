# Velkora: the two commands are `make run` and `make test`.

BUILD_DIR ?= build/main
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
WERROR ?= ON
FILE ?=
# The build's date (in the program's build facts) and every time in its packages: that of the
# last commit, as Debian's tools set it, so that the same commit builds the same program and package.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

.PHONY: all setup configure build run test test-cpp lint package test-asan test-tsan test-fuzz bench bench-rows sweep model model-finetune model-eval \
	model-layout model-layout-redrawn model-layout-keep model-layout-export model-layout-eval clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELKORA_WERROR=$(WERROR) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD_DIR)/apps/desktop/backend/velkora $(FILE)

test: build test-cpp

test-cpp:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# Every C++ file of the tree against .clang-format; `make test` runs the same check as ctest
# velkora-format.
lint:
	@scripts/check-format

# The installable package of the build: a .deb, and an .rpm where rpmbuild is installed, in
# BUILD_DIR/package (scripts/package). PACKAGE_VERSION gives it another version than the program's.
PACKAGE_VERSION ?=
# It builds only what the package carries: the programs, the pixel module and the resources.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target velkora velkora-cmd velkora-pixel-ops velkora-resources
	@scripts/package --build $(BUILD_DIR) $(if $(PACKAGE_VERSION),--version $(PACKAGE_VERSION))

# Sanitizer builds in their own folders: AddressSanitizer with UBSan, and ThreadSanitizer. The
# ThreadSanitizer run leaves out the real-window scenarios: the web view's own threads are not
# built with it (their hand-offs would read as races), and drawing 300-dpi scans under it is too
# slow for scenarios that wait for the screen. The AddressSanitizer run leaves aside the leaks of
# the libraries that cmake/lsan.supp names.
test-asan:
	@LSAN_OPTIONS="suppressions=$(CURDIR)/cmake/lsan.supp $(LSAN_OPTIONS)" $(MAKE) --no-print-directory test BUILD_DIR=build/asan BUILD_TYPE=Debug CMAKE_FLAGS="-DVELKORA_SANITIZE=address -DVELKORA_BUILD_BENCH=OFF"

test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan.supp $(TSAN_OPTIONS)" $(MAKE) --no-print-directory test BUILD_DIR=build/tsan BUILD_TYPE=Debug CMAKE_FLAGS="-DVELKORA_SANITIZE=thread -DVELKORA_BUILD_BENCH=OFF" CTEST_FLAGS="-LE e2e"

# libFuzzer targets built with clang under AddressSanitizer and UBSan, each run for FUZZ_SECONDS.
# Not part of `make test`. Clang 16 reports an older concepts level than its support, which
# libstdc++ needs to offer std::expected; the flags say what it supports.
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build/fuzz
test-fuzz:
	@scripts/setup --fuzz
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
		-DVELKORA_FUZZ=ON -DVELKORA_SANITIZE=address -DVELKORA_BUILD_TESTS=OFF -DVELKORA_BUILD_BENCH=OFF \
		"-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined" \
		> /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target velkora-fuzzers
	@scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

# The word-edit sweep over producers in its long form: every word of every page with every edit,
# each result read back by the outside readers; it prints the words tried and the results that
# hold for each page, and every result that does not hold. `make test` runs a sample of it.
sweep_long = VELKORA_SWEEP_EVERY_WORD=1 $(BUILD_DIR)/apps/desktop/backend/velkora-producer-sweep-tests \
	--gtest_filter='Producers/*' --gtest_brief=1

bench: build
	@scripts/bench $(BUILD_DIR)
	-@$(sweep_long)

sweep: build
	@$(sweep_long)

# The rows of recognition, memory after closing, splitting, printing, scan correction and the peak
# memory of search, export and save alone, each beside its peer (ROWS='regex' for some of them).
bench-rows: build
	@scripts/bench-rows $(BUILD_DIR)

# The Cyrillic recogniser shipped in models/ocr: trained from rendered lines with Debian's
# python3-torch, with fixed seeds, resuming from its last checkpoint in MODEL_DIR, then exported
# to ONNX beside its dictionary. Never part of `make test`; it installs its own packages.
# `make model-finetune` trains on from the recogniser of commit FINETUNE_FROM (the first run's,
# taken at step FINETUNE_STEP) with the lower rates of finetune.json, in MODEL_DIR-finetune.
MODEL_DIR ?= build/model
MODEL_PYTHON := GOMP_SPINCOUNT=0 nice -n 10 /usr/bin/python3
FINETUNE_FROM ?= 7105a34
FINETUNE_STEP ?= 2400
model_export = cd models/ocr/train && $(MODEL_PYTHON) export.py --checkpoint $(CURDIR)/$(1)/best.pt --out $(CURDIR)/models/ocr && \
	$(MODEL_PYTHON) check_lines.py --models $(CURDIR)/models/ocr --runtime $(CURDIR)/vendor/ocr/libonnxruntime.so \
		--detector $(CURDIR)/build/test-models/ch_PP-OCRv4_det_infer.onnx

model:
	@scripts/setup --model
	@mkdir -p $(MODEL_DIR)
	@cd models/ocr/train && $(MODEL_PYTHON) train.py --recipe recipe.json --out $(CURDIR)/$(MODEL_DIR) 2>&1 | tee -a $(CURDIR)/$(MODEL_DIR)/train.log
	@$(call model_export,$(MODEL_DIR))

model-finetune:
	@scripts/setup --model
	@mkdir -p $(MODEL_DIR)-finetune
	@git show $(FINETUNE_FROM):models/ocr/cyrillic_pp-ocrv5_mobile_rec.onnx > $(MODEL_DIR)-finetune/start.onnx
	@cd models/ocr/train && $(MODEL_PYTHON) train.py --recipe finetune.json --out $(CURDIR)/$(MODEL_DIR)-finetune \
		--warm-start $(CURDIR)/$(MODEL_DIR)-finetune/start.onnx --warm-start-step $(FINETUNE_STEP) 2>&1 | tee -a $(CURDIR)/$(MODEL_DIR)-finetune/train.log
	@$(call model_export,$(MODEL_DIR)-finetune)

# Pages made by another road than the training lines (Writer document, Ghostscript, ImageMagick),
# recognised by the program and by tesseract, scored by character error rate and word accuracy.
model-eval: build
	@scripts/setup --model
	@mkdir -p $(MODEL_DIR)/eval $(MODEL_DIR)/ocr-dir/ppocr
	@ln -sfn $(CURDIR)/vendor/ocr/libonnxruntime.so $(MODEL_DIR)/ocr-dir/libonnxruntime.so
	@ln -sfn $(CURDIR)/build/test-models/ch_PP-OCRv4_det_infer.onnx $(MODEL_DIR)/ocr-dir/ppocr/pp-ocrv5_mobile_det.onnx
	@ln -sfn $(CURDIR)/models/ocr/cyrillic_pp-ocrv5_mobile_rec.onnx $(MODEL_DIR)/ocr-dir/ppocr/cyrillic_pp-ocrv5_mobile_rec.onnx
	@ln -sfn $(CURDIR)/models/ocr/ppocrv5_cyrillic_dict.txt $(MODEL_DIR)/ocr-dir/ppocr/ppocrv5_cyrillic_dict.txt
	@/usr/bin/python3 models/ocr/eval/make_pages.py --out $(MODEL_DIR)/eval
	@/usr/bin/python3 models/ocr/eval/evaluate.py --pages $(MODEL_DIR)/eval --ocr-dir $(CURDIR)/$(MODEL_DIR)/ocr-dir \
		--pipeline $(BUILD_DIR)/components/ostrel-ocr/ostrel-ocr-read --cmd $(BUILD_DIR)/apps/desktop/backend/velkora-cmd \
		--markdown $(MODEL_DIR)/eval/results.md

# The page layout model shipped in models/layout: pages drawn by reportlab and Writer with their
# blocks, degraded as scans (LAYOUT_DOCUMENTS documents, resumable), a detector trained on them with
# Debian's python3-torch in four runs (the first network from scratch in LAYOUT_DIR, then that
# network grown and trained on in LAYOUT_GROWN_DIR, then trained on in LAYOUT_STYLED_DIR with
# LAYOUT_STYLED_DOCUMENTS more Writer documents whose titles and headings are in Writer's own
# styles, then in LAYOUT_JOINED_DIR on the same pages with the word boxes of justified first lines
# joined, figure captions weighted twice), then in LAYOUT_REDRAWN_DIR on those pages with every
# Writer document drawn again with the mended labels and two streams added (paragraphs set close,
# captioned figures), each resuming from its last checkpoint, then scored on the whole held-out
# share for its thresholds and exported to ONNX in the interface of the catalogue's
# pp-doclayout-l. Never part of `make test`; it installs its own packages.
LAYOUT_DIR ?= build/layout-model
LAYOUT_GROWN_DIR ?= $(LAYOUT_DIR)-v2
LAYOUT_STYLED_DIR ?= $(LAYOUT_DIR)-v3
LAYOUT_JOINED_DIR ?= $(LAYOUT_DIR)-v4
LAYOUT_REDRAWN_DIR ?= $(LAYOUT_DIR)-v5
LAYOUT_DOCUMENTS ?= 2000
LAYOUT_STYLED_DOCUMENTS ?= 800
LAYOUT_PACKED_DOCUMENTS ?= 160
LAYOUT_PACKED_COLUMN_DOCUMENTS ?= 100
LAYOUT_FIGURE_DOCUMENTS ?= 200
LAYOUT_WORKERS ?= 3
layout_train = cd models/layout/train && OMP_NUM_THREADS=3 MKL_NUM_THREADS=3 $(MODEL_PYTHON) train.py \
	--data $(CURDIR)/$(LAYOUT_DIR)/data
# A machine keeps nothing of a run it did not make, so each run's checkpoints are kept in
# models/layout/checkpoints (`make model-layout-keep`) and a run without its own starts from them.
LAYOUT_KEPT := models/layout/checkpoints
LAYOUT_KEPT_FILES := last.pt best.pt best.json best-all.json
layout_resume = for f in $(LAYOUT_KEPT_FILES); do \
	[ -e $(2)/last.pt ] || [ ! -e $(LAYOUT_KEPT)/$(1)/$$f ] || cp $(LAYOUT_KEPT)/$(1)/$$f $(2)/$$f.kept; done; \
	for f in $(LAYOUT_KEPT_FILES); do [ ! -e $(2)/$$f.kept ] || mv $(2)/$$f.kept $(2)/$$f; done
model-layout:
	@scripts/setup --model
	@mkdir -p $(LAYOUT_DIR) $(LAYOUT_GROWN_DIR) $(LAYOUT_STYLED_DIR) $(LAYOUT_JOINED_DIR) $(LAYOUT_REDRAWN_DIR)
	@$(call layout_resume,first,$(LAYOUT_DIR))
	@$(call layout_resume,grown,$(LAYOUT_GROWN_DIR))
	@$(call layout_resume,styled,$(LAYOUT_STYLED_DIR))
	@$(call layout_resume,joined,$(LAYOUT_JOINED_DIR))
	@$(call layout_resume,redrawn,$(LAYOUT_REDRAWN_DIR))
	@cd models/layout/train && OMP_NUM_THREADS=1 nice -n 10 /usr/bin/python3 make_data.py --out $(CURDIR)/$(LAYOUT_DIR)/data \
		--documents $(LAYOUT_DOCUMENTS) --workers $(LAYOUT_WORKERS) 2>> $(CURDIR)/$(LAYOUT_DIR)/data.log
	@cd models/layout/train && OMP_NUM_THREADS=1 nice -n 10 /usr/bin/python3 make_data.py --out $(CURDIR)/$(LAYOUT_DIR)/data \
		--stream styled --producer writer --heading-styles writer --documents $(LAYOUT_STYLED_DOCUMENTS) \
		--workers $(LAYOUT_WORKERS) 2>> $(CURDIR)/$(LAYOUT_DIR)/data.log
	@$(layout_train) --recipe recipe-first.json --out $(CURDIR)/$(LAYOUT_DIR) 2>&1 | tee -a $(CURDIR)/$(LAYOUT_DIR)/train.log
	@$(layout_train) --recipe recipe.json --init $(CURDIR)/$(LAYOUT_DIR)/best.pt --out $(CURDIR)/$(LAYOUT_GROWN_DIR) \
		2>&1 | tee -a $(CURDIR)/$(LAYOUT_GROWN_DIR)/train.log
	@$(layout_train) --recipe recipe-styled.json --init $(CURDIR)/$(LAYOUT_GROWN_DIR)/best.pt \
		--out $(CURDIR)/$(LAYOUT_STYLED_DIR) 2>&1 | tee -a $(CURDIR)/$(LAYOUT_STYLED_DIR)/train.log
	@cd models/layout/train && /usr/bin/python3 join_fragments.py --data $(CURDIR)/$(LAYOUT_DIR)/data \
		--out $(CURDIR)/$(LAYOUT_JOINED_DIR)/data
	@cd models/layout/train && OMP_NUM_THREADS=3 MKL_NUM_THREADS=3 $(MODEL_PYTHON) train.py \
		--data $(CURDIR)/$(LAYOUT_JOINED_DIR)/data --recipe recipe-joined.json --init $(CURDIR)/$(LAYOUT_STYLED_DIR)/best.pt \
		--out $(CURDIR)/$(LAYOUT_JOINED_DIR) 2>&1 | tee -a $(CURDIR)/$(LAYOUT_JOINED_DIR)/train.log
	@cd models/layout/train && $(MODEL_PYTHON) rescore.py --checkpoint $(CURDIR)/$(LAYOUT_JOINED_DIR)/best.pt \
		--data $(CURDIR)/$(LAYOUT_JOINED_DIR)/data --out $(CURDIR)/$(LAYOUT_JOINED_DIR)/best-all.json
	@$(MAKE) --no-print-directory model-layout-redrawn
	@$(MAKE) --no-print-directory model-layout-export

# The fifth run: the fourth run's pages with every Writer document drawn again (the same pictures,
# the boxes of the mended labels), the two added streams, trained on from the fourth run's best.
layout_draw = cd models/layout/train && OMP_NUM_THREADS=1 nice -n 10 /usr/bin/python3 make_data.py \
	--out $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/drawn --workers $(LAYOUT_WORKERS)
model-layout-redrawn:
	@mkdir -p $(LAYOUT_REDRAWN_DIR)
	@cd models/layout/train && /usr/bin/python3 merge_drawn.py --base $(CURDIR)/$(LAYOUT_JOINED_DIR)/data \
		--writer-names $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/writer-documents.txt
	@$(layout_draw) --stream writer-packed --mix packed --producer writer --documents $(LAYOUT_PACKED_DOCUMENTS) \
		2>> $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data.log
	@$(layout_draw) --stream writer-packed --mix packed --producer writer --columns 2 --start $(LAYOUT_PACKED_DOCUMENTS) \
		--documents $(LAYOUT_PACKED_COLUMN_DOCUMENTS) 2>> $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data.log
	@$(layout_draw) --stream with-figures --mix figures --documents $(LAYOUT_FIGURE_DOCUMENTS) \
		2>> $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data.log
	@$(layout_draw) --stream train --names $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/writer-documents.txt \
		2>> $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data.log
	@$(layout_draw) --stream styled --producer writer --heading-styles writer \
		--names $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/writer-documents.txt 2>> $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data.log
	@cd models/layout/train && /usr/bin/python3 merge_drawn.py --base $(CURDIR)/$(LAYOUT_JOINED_DIR)/data \
		--drawn $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/drawn --out $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data
	@cd models/layout/train && OMP_NUM_THREADS=4 MKL_NUM_THREADS=4 $(MODEL_PYTHON) train.py \
		--data $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data --recipe recipe-redrawn.json --init $(CURDIR)/$(LAYOUT_JOINED_DIR)/best.pt \
		--out $(CURDIR)/$(LAYOUT_REDRAWN_DIR) 2>&1 | tee -a $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/train.log
	@cd models/layout/train && $(MODEL_PYTHON) rescore.py --checkpoint $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/best.pt \
		--data $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/data --out $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/best-all.json

# Each run's checkpoints as they stand, for the next machine to train on from.
model-layout-keep:
	@for run in first:$(LAYOUT_DIR) grown:$(LAYOUT_GROWN_DIR) styled:$(LAYOUT_STYLED_DIR) joined:$(LAYOUT_JOINED_DIR) \
		redrawn:$(LAYOUT_REDRAWN_DIR); do \
		mkdir -p $(LAYOUT_KEPT)/$${run%%:*}; \
		for f in $(LAYOUT_KEPT_FILES); do [ ! -e $${run#*:}/$$f ] || cp $${run#*:}/$$f $(LAYOUT_KEPT)/$${run%%:*}/; done; \
	done

# The last run's best checkpoint so far (training may go on) as the model in models/layout, with
# the thresholds of the whole held-out share when they were scored, else the run's own.
model-layout-export:
	@cal=$(CURDIR)/$(LAYOUT_REDRAWN_DIR)/best-all.json; [ -e $$cal ] || cal=$(CURDIR)/$(LAYOUT_REDRAWN_DIR)/best.json; \
	cd models/layout/train && $(MODEL_PYTHON) export.py --checkpoint $(CURDIR)/$(LAYOUT_REDRAWN_DIR)/best.pt \
		--calibration $$cal --out $(CURDIR)/models/layout/pp-doclayout-l.onnx

# Held-out pages of layouts the training never drew (eval/make_pages.py), read by the program's
# layout engine and by tesseract's page segmentation, scored per class at IoU 0.5.
model-layout-eval: build
	@scripts/setup --model
	@mkdir -p $(LAYOUT_DIR)/eval
	@[ -f $(LAYOUT_DIR)/eval/truth.jsonl ] || /usr/bin/python3 models/layout/eval/make_pages.py --out $(LAYOUT_DIR)/eval
	@/usr/bin/python3 models/layout/eval/evaluate.py --pages $(LAYOUT_DIR)/eval \
		--tool $(BUILD_DIR)/components/velkora-ocr/velkora-ocr-layout --runtime $(CURDIR)/vendor/ocr/libonnxruntime.so \
		--model $(CURDIR)/models/layout/pp-doclayout-l.onnx --markdown $(LAYOUT_DIR)/eval/results.md

clean:
	rm -rf build
