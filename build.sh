#!/usr/bin/env bash
# ./build.sh        install what is missing, configure and build into build/
# ./build.sh test   build, then run every test under Wine and Xvfb
# BUILD_DIR=dir and DRX_SUBSYSTEMS="a;b" select another tree or a subset.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR=$top/$BUILD_DIR ;; esac
what=${1:-build}
shift || true

# The readers of outside input, built natively under libFuzzer; the test
# run replays their corpora. DRX_FUZZ=0 leaves them out.
build_fuzz() {
  [ "${DRX_FUZZ:-1}" = 1 ] || return 0
  cmake -G Ninja -S "$top/fuzz" -B "$BUILD_DIR/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        "-DDRX_SUBSYSTEMS=${DRX_SUBSYSTEMS:-}" >/dev/null
  cmake --build "$BUILD_DIR/fuzz" -j "${DRX_JOBS:-$(nproc)}"
}

build() {
  bash scripts/deps.sh
  build_fuzz
  local args=(-G Ninja -S "$top" -B "$BUILD_DIR"
              -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake"
              -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
  args+=("-DDRX_SUBSYSTEMS=${DRX_SUBSYSTEMS:-}")
  cmake "${args[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "${DRX_JOBS:-$(nproc)}"
}

case "$what" in
  build) build ;;
  test)
    build
    exec bash scripts/run-tests.sh "$BUILD_DIR" "$@"
    ;;
  *) echo "usage: ./build.sh [build|test [ctest args...]]" >&2; exit 2 ;;
esac
