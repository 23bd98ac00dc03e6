# Shared by scripts/run and scripts/test: installs what is missing on a
# Debian 12 machine, then builds. Source it; it changes into the project root.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev libfontconfig-dev libpolyclipping-dev
  libgtest-dev googletest
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-urw-base35
  xvfb xauth x11-utils openbox xclip xdotool webkit2gtk-driver chromium ffmpeg sox python3 python3-gi gir1.2-gtk-3.0
  unzip openssl pngcheck imagemagick librsvg2-bin ghostscript
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl
  nodejs npm
)

install_missing_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    if [ "$package" = nodejs ] || [ "$package" = npm ]; then
      command -v "${package/nodejs/node}" >/dev/null 2>&1 && continue
    fi
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # The front-end tools need Node.js 20.19 or newer; Debian 12 ships 18.
  if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'; then
    echo "Installing Node.js 20 from the npm registry"
    $SUDO npm install -g node@20
    hash -r
  fi
}

install_frontend_packages() {
  local stamp=frontend/node_modules/.package-lock.json
  if [ ! -f "$stamp" ] || [ frontend/package-lock.json -nt "$stamp" ]; then
    (cd frontend && npm ci --no-audit --no-fund)
  fi
}

# Each target's C++ files are compiled in batches of eight, one compiler run a
# batch: nearly every file reads the JSON library's large header, and parsing
# and instantiating it once per batch instead of once per file cuts the
# compiler's time to about a third. The debug information is line tables and
# function names (`-g1`): enough for a backtrace with files and lines, and the
# build takes about two thirds of the processor time full information costs
# (the code generated is the same).
build_host() {
  local jobs flags="-O2 -g1 -DNDEBUG"
  jobs="$(nproc)"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
  cmake --build build -j"$jobs" "$@"
}

install_missing_packages
install_frontend_packages
