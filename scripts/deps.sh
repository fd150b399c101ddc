# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build, the tests and the program need, and only those that are absent.
vellomar_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsqlite3-dev libsodium-dev libxlsxwriter-dev libxcb1-dev libzip-dev libpq-dev postgresql
    xvfb xauth xdotool x11-utils imagemagick sqlite3 openbox strace
    fonts-wqy-microhei fonts-noto-color-emoji
    libreoffice-calc-nogui qt6-translations-l10n
)

vellomar_install_deps() {
    local missing=()
    local p
    for p in "${vellomar_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vellomar_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --parallel "$(nproc)"
}
