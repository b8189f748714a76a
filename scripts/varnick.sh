#!/usr/bin/env bash
# Sets up a Debian 12 machine for Varnick, builds it, and runs the program or the tests.
#   scripts/varnick.sh run    install what is missing, build, start the program
#   scripts/varnick.sh test   install what is missing, check the format, build with
#                             sanitizers, run every test (the window-less ones under
#                             ThreadSanitizer too, on 4 cores or more)
#   scripts/varnick.sh format lay out every C++ file as .clang-format says
set -euo pipefail

cd "$(dirname "$0")/.."

PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libzip-dev libxxhash-dev liburing-dev
    libgtest-dev libgmock-dev
    clang-format
    fonts-dejavu-core
    xdg-utils
    python3
)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Every C++ file of the project, NUL-separated.
cpp_files() {
    find src tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z
}

# Fails when a file is not laid out as .clang-format says, and names the files.
check_format() {
    local log status=0
    log=$(cpp_files | xargs -0 clang-format --dry-run -Werror 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        local differ
        differ=$(printf '%s\n' "$log" |
            sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
        if [ -z "$differ" ]; then
            printf '%s\n' "$log" | head -n 20 >&2
            echo "Format check: clang-format failed" >&2
        else
            echo "Format check: $(printf '%s\n' "$differ" | wc -l) files differ from" \
                ".clang-format (scripts/varnick.sh format lays them out):" >&2
            printf '%s\n' "$differ" | sed 's/^/  /' >&2
        fi
        return 1
    fi
    echo "Format check: every file is laid out as .clang-format says"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
    run)
        install_missing
        cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNICK_TESTS=OFF
        cmake --build build/release -j "$jobs"
        shift
        exec build/release/src/varnick "$@"
        ;;
    test)
        install_missing
        check_format
        # The engine and its window-less tests under ThreadSanitizer (the walk's reader
        # threads), first, where the machine has the cores for it: it adds about a third to
        # the run on 8 cores, and would take the run too close to its limit on 2.
        if [ "$jobs" -ge 4 ]; then
            cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNICK_TSAN=ON
            cmake --build build/tsan -j "$jobs"
            TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs"
        else
            echo "ThreadSanitizer run left out: $jobs cores (it needs at least 4)"
        fi
        cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNICK_SANITIZE=ON
        cmake --build build/test -j "$jobs"
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        ctest --test-dir build/test --output-on-failure -j "$jobs"
        ;;
    format)
        install_missing
        cpp_files | xargs -0 clang-format -i
        ;;
    *)
        echo "usage: $0 run|test|format" >&2
        exit 2
        ;;
esac
