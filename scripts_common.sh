# Shared by run.sh, test.sh and bench.sh: install missing Debian packages.
# Sourced, not run.
QIRUN_PACKAGES=(cmake g++ make qt6-base-dev qt6-declarative-dev qt6-qpa-plugins libgl1-mesa-dev
  qt6-svg-dev xvfb xauth xdotool x11-utils fonts-arphic-uming fonts-noto-color-emoji qt6-translations-l10n xdg-utils libgtest-dev libbenchmark-dev
  desktop-file-utils appstream dpkg-dev file poppler-utils libfontconfig-dev libicu-dev libopencc-dev libopencc-data)

ensure_packages() {
  local missing=()
  for p in "${QIRUN_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local cmd="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:"
    echo "  apt-get update && $cmd"
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The hand-off test converts through the real word processor. Any LibreOffice
# already installed serves; the headless one would replace it, so it is only
# installed when there is none.
ensure_word_processor() {
  local p
  for p in libreoffice-writer libreoffice-writer-nogui libreoffice-core libreoffice-core-nogui; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && return 0
  done
  ensure_packages libreoffice-writer-nogui
}
