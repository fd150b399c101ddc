# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build, the tests and the program need, and only those that are absent.
vellomar_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsqlite3-dev libsodium-dev libxlsxwriter-dev libxcb1-dev libzip-dev libpq-dev postgresql
    xvfb xauth xdotool x11-utils imagemagick sqlite3 openbox strace
    fonts-wqy-microhei fonts-noto-color-emoji
    qt6-translations-l10n poppler-utils
    libzint-dev qt6-charts-dev zbar-tools cups printer-driver-cups-pdf
    # Qt Charts' CMake package needs Qt OpenGL's, which qt6-charts-dev does not pull in.
    libqt6opengl6-dev
)
# What a desktop needs to open an exported workbook (scripts/run): LibreOffice
# Calc with its window, and xdg-open. The tests read workbooks back with Calc
# headless: the light build without a window is enough there (scripts/test),
# and the full one does as well.
vellomar_desktop_packages=(libreoffice-calc xdg-utils)

vellomar_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# vellomar_install_deps [desktop]: with desktop, also what opens a workbook.
vellomar_install_deps() {
    local wanted=("${vellomar_packages[@]}")
    if [ "${1:-}" = desktop ]; then
        wanted+=("${vellomar_desktop_packages[@]}")
    elif ! vellomar_installed libreoffice-calc; then
        wanted+=(libreoffice-calc-nogui)
    fi
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        vellomar_installed "$p" || missing+=("$p")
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
