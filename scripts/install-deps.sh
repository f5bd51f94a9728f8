#!/usr/bin/env bash
# Installs what plaudex needs to build, run and test, and nothing else.
# Idempotent: packages already present are left alone, and apt is only
# asked when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  qt6-base-dev
  libxcb1-dev  # the XEmbed tray followed through its X events, not polled
  libgtest-dev libbenchmark-dev
  nlohmann-json3-dev  # the JSON of --status --json, header-only; the Windows build uses it too
  clang-format
  clang libclang-rt-14-dev  # libFuzzer and its sanitizer runtimes, for scripts/fuzz.sh
  xvfb trayer xdotool x11-utils imagemagick faketime
  # two machines through a real sync tool: two Syncthing instances in a network
  # namespace of the test's own (unshare from util-linux, ip from iproute2)
  syncthing iproute2
  fonts-ipafont-gothic
  qt6-translations-l10n
  # the English catalogue: xgettext and msgmerge (tools/update_catalogue.sh), msgfmt
  # --check (the catalogue test); build and test time only, nothing at run time
  gettext
  dbus python3-dbus python3-gi weston qt6-wayland
  # a notification server people run, for the end-to-end reminder tests (tests/e2e/reminders.sh)
  dunst
  # the accessibility bus and its Python client: the screen-reader check reads the
  # form and the menus as Orca would (tests/e2e/accessibility.sh)
  at-spi2-core python3-pyatspi
  # The native Windows program: cross compiler, GoogleTest's source for its tests,
  # the icon made from the SVG, the portable zip, and Wine to run it all.
  g++-mingw-w64-x86-64-posix googletest librsvg2-bin zip wine wine64
  # the Windows installer (.msi) built here from its WiX source, installed by Wine's msiexec
  msitools wixl
  # headless browser that renders the history report in its test
  chromium
  # install layout and the Debian package: icons made from the SVG, the package's
  # library dependencies (dpkg-shlibdeps, file), its checks, and a desktop's "open"
  dpkg-dev file lintian desktop-file-utils appstream xdg-utils
  # The panels people run, for the end-to-end tests against them (tests/e2e/panels):
  # XFCE's and LXQt's panels under xfwm4, waybar on sway with a pointer client of
  # ours built against libwayland, grim and wtype, GNOME Shell with the AppIndicator
  # extension, Plasma with KWin. Listed together so that a fresh machine gets them
  # in the one apt step below.
  xfce4-panel xfwm4 lxqt-panel
  sway waybar grim wtype libwayland-dev libwayland-bin
  gnome-shell gnome-shell-extension-appindicator gnome-screenshot
  # GNOME Shell's notification service (org.gnome.Shell.Notifications) runs in gjs; without
  # it the shell shows no notices (tests/e2e/panels/gnome.sh clicks a reminder's banner)
  gjs
  plasma-workspace plasma-desktop kwin-x11
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
