# Shared set-up of the project scripts: installs missing Debian packages, builds trees.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Installs the named Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

BASE_PACKAGES=(g++ cmake make pkgconf)
# The GUI tests measure text, so the offscreen platform needs a font. The help test runs under
# an X server of its own (xvfb, xauth), since only a real platform opens URLs. The install test
# renders the manual page with man. The console's tests make a locale of one byte per character
# with localedef, from the locales package's sources.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core xvfb xauth clang libclang-rt-14-dev python3 man-db groff-base locales)

# build_tree <dir> <cmake options...>: configures (once) and builds a tree.
build_tree() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$JOBS"
}
