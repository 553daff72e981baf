# Installs the Debian packages the build and the tests need, when they are missing.
# Sourced by scripts/play and scripts/test.

KEL_BUILD_PACKAGES="cmake g++ make pkg-config libsdl2-dev libx11-dev libncurses-dev libsodium-dev libnats-dev"
KEL_TEST_PACKAGES="nats-server openssl curl nftables iproute2 libx11-dev openbox x11-utils libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev tmux xvfb xauth xdotool x11-apps imagemagick desktop-file-utils man-db appstream librsvg2-bin"
# What scripts/package needs beyond the build: dpkg-shlibdeps and file, for the dependencies
# of the package.
KEL_PACKAGE_PACKAGES="dpkg-dev file"
# What the test of the package needs beyond the other tests.
KEL_PACKAGE_TEST_PACKAGES="lintian dpkg-dev"

kel_missing_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]:-}"
}

# kel_install PACKAGE...: installs what is missing, as root with apt-get, otherwise with sudo;
# where neither can be done, prints the command to run and stops.
kel_install() {
    local missing
    missing=$(kel_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This needs the Debian packages: $missing" >&2
        echo "Install them with your system's package manager, then run this again." >&2
        exit 1
    fi
    local run=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            run=(sudo)
        elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
            run=(sudo)
        else
            echo "Missing packages. Install them with:" >&2
            echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
            exit 1
        fi
    fi
    echo "Installing: $missing"
    "${run[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -qq $missing
}
