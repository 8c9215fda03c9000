#!/usr/bin/env bash
# check-package.sh KESTRUM_DEB: checks a built Kestrum package the way a new
# machine meets it: its control fields and file list, the desktop entry, the
# AppStream metadata and the systemd unit through their validators, the
# programs starting from the unpacked files, an install, removal and purge with
# dpkg into a fresh root, and apt resolving its dependencies.
set -euo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
problems=0
problem() { echo "package: $*"; problems=$((problems + 1)); }

# Control fields: shared libraries found by dpkg-shlibdeps, and what the programs run.
control=$(dpkg-deb --field "$deb")
grep -q '^Package: kestrum$' <<<"$control" || problem "the package is not named kestrum"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libsqlite3-0 libcurl4 libssl3 libpangocairo-1.0-0 git adduser ca-certificates fonts-dejavu-core; do
  grep -qE "(^|[ ,|])$needed( |,|$)" <<<"$depends" || problem "Depends lacks $needed ($depends)"
done
grep -q 'gnome-keyring' <<<"$(dpkg-deb --field "$deb" Recommends)" || problem "a Secret Service keyring is not recommended"

# The file list.
listing=$(dpkg-deb --contents "$deb")
contents=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|')
for file in /usr/bin/kestrum-server /usr/bin/kes /usr/lib/kestrum/kestrum /usr/lib/kestrum/ui/index.html \
            /usr/lib/kestrum/icons/icon.png /usr/share/applications/com.kestrum.desktop.desktop \
            /usr/share/metainfo/com.kestrum.desktop.metainfo.xml /usr/lib/systemd/system/kestrum-server.service \
            /etc/default/kestrum-server; do
  grep -qx "$file" <<<"$contents" || problem "$file is missing"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/com.kestrum.desktop.png" <<<"$contents" ||
    problem "the ${size}x${size} icon is missing"
done
grep -q '^l.* \./usr/bin/kestrum -> \.\./lib/kestrum/kestrum$' <<<"$listing" ||
  problem "/usr/bin/kestrum does not link to the desktop program"
if grep -q '^/home/\|^/root/\|^/work/\|^/tmp/' <<<"$contents"; then problem "files outside the system folders"; fi

# Validators and the unpacked programs.
unpacked="$scratch/unpacked"
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/com.kestrum.desktop.desktop" || problem "desktop-file-validate failed"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/com.kestrum.desktop.metainfo.xml" || problem "appstreamcli validate failed"
# The unit is checked beside this machine's own units (the targets it names),
# with its program from the package; any complaint counts.
units="$scratch/units"
mkdir -p "$units/usr/lib/systemd/system" "$units/usr/bin"
cp -a /lib/systemd/system/. "$units/usr/lib/systemd/system/"
cp "$unpacked/usr/lib/systemd/system/kestrum-server.service" "$units/usr/lib/systemd/system/"
cp "$unpacked/usr/bin/kestrum-server" "$units/usr/bin/"
verdict=$(systemd-analyze verify --man=no --root="$units" /usr/lib/systemd/system/kestrum-server.service 2>&1) &&
  [ -z "$verdict" ] || problem "systemd-analyze verify: $verdict"
"$unpacked/usr/bin/kes" --help | grep -q '^Usage: kes <command>' || problem "kes does not start"
"$unpacked/usr/bin/kestrum-server" --help >/dev/null || problem "kestrum-server does not start"
[ -s "$unpacked/usr/lib/kestrum/ui/index.html" ] && ls "$unpacked/usr/lib/kestrum/ui/assets/"*.js >/dev/null 2>&1 ||
  problem "the interface is not the built one"

# Install, remove and purge in a fresh root; the maintainer scripts run outside
# a chroot (DPKG_ROOT tells them) and the root has none of the dependencies.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
in_root() { dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null "$@"; }
if in_root --install "$deb" >"$scratch/dpkg.log" 2>&1; then
  dpkg-query --root="$root" --show --showformat='${Status}' kestrum | grep -q 'install ok installed' || problem "not installed"
  [ "$(readlink -f "$root/usr/bin/kestrum")" = "$(readlink -f "$root/usr/lib/kestrum/kestrum")" ] || problem "kestrum link broken"
  grep -q '/etc/default/kestrum-server' "$root/var/lib/dpkg/status" || problem "the server options are not a conffile"
  in_root --remove kestrum >>"$scratch/dpkg.log" 2>&1 || problem "dpkg --remove failed"
  [ ! -e "$root/usr/bin/kes" ] || problem "removal left /usr/bin/kes"
  [ -e "$root/etc/default/kestrum-server" ] || problem "removal dropped the edited options"
  in_root --purge kestrum >>"$scratch/dpkg.log" 2>&1 || problem "dpkg --purge failed"
  [ ! -e "$root/etc/default/kestrum-server" ] || problem "purge left the options"
else
  cat "$scratch/dpkg.log"
  problem "dpkg --install into a fresh root failed"
fi

# apt can satisfy every dependency from this machine's sources.
if ! apt-get install --simulate --no-install-recommends -o Debug::NoLocking=1 "$deb" >"$scratch/apt.log" 2>&1; then
  cat "$scratch/apt.log"
  problem "apt cannot resolve the dependencies"
fi

if [ "$problems" -ne 0 ]; then
  echo "package: $problems problem(s) in $(basename "$deb")"
  exit 1
fi
echo "package: $(basename "$deb") ok ($(du -h "$deb" | cut -f1), $(wc -l <<<"$contents") entries)"
