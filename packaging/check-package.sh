#!/usr/bin/env bash
# check-package.sh KESTRUM_DEB: checks a built Kestrum package the way a new
# machine meets it: its control fields and file list, the desktop entry, the
# AppStream metadata and the systemd unit through their validators, the
# programs starting from the unpacked files, an install with dpkg into a fresh
# root, the installed system at work over HTTPS as the README's Install
# section runs it (the service, the desktop program under Xvfb, kes), removal
# and purge, and apt resolving its dependencies.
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
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libsqlite3-0 libcurl4 libssl3 libpangocairo-1.0-0 git adduser ca-certificates fonts-dejavu-core openssl; do
  grep -qE "(^|[ ,|])$needed( |,|$)" <<<"$depends" || problem "Depends lacks $needed ($depends)"
done
grep -q 'gnome-keyring' <<<"$(dpkg-deb --field "$deb" Recommends)" || problem "a Secret Service keyring is not recommended"

# The file list.
listing=$(dpkg-deb --contents "$deb")
contents=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|')
for file in /usr/bin/kestrum-server /usr/bin/kes /usr/lib/kestrum/kestrum /usr/lib/kestrum/ui/index.html \
            /usr/lib/kestrum/icons/icon.png /usr/share/applications/com.kestrum.desktop.desktop \
            /usr/share/metainfo/com.kestrum.desktop.metainfo.xml /usr/lib/systemd/system/kestrum-server.service \
            /etc/default/kestrum-server /etc/kestrum/workspace.env /usr/lib/kestrum/kes /usr/lib/kestrum/launcher \
            /usr/share/man/man1/kestrum.1.gz /usr/share/man/man1/kes.1.gz /usr/share/man/man8/kestrum-server.8.gz \
            /usr/share/bash-completion/completions/kes /usr/share/zsh/vendor-completions/_kes \
            /usr/share/doc/kestrum/copyright /usr/share/doc/kestrum/changelog.gz \
            /usr/lib/systemd/system/kestrum-server@.service /usr/share/doc/kestrum/examples/nginx-kestrum.conf; do
  grep -qx "$file" <<<"$contents" || problem "$file is missing"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/com.kestrum.desktop.png" <<<"$contents" ||
    problem "the ${size}x${size} icon is missing"
done
for program in kestrum kes; do
  grep -q "^l.* \./usr/bin/$program -> \.\./lib/kestrum/launcher\$" <<<"$listing" ||
    problem "/usr/bin/$program does not link to the launcher"
done
grep -q '^-rw------- .* \./etc/default/kestrum-server$' <<<"$listing" || problem "/etc/default/kestrum-server is not 0600"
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
cp "$unpacked/usr/lib/systemd/system/kestrum-server.service" "$unpacked/usr/lib/systemd/system/kestrum-server@.service" \
  "$units/usr/lib/systemd/system/"
cp "$unpacked/usr/bin/kestrum-server" /usr/bin/env "$units/usr/bin/"
for unit in kestrum-server.service kestrum-server@3001.service; do
  verdict=$(systemd-analyze verify --man=no --root="$units" "/usr/lib/systemd/system/$unit" 2>&1) &&
    [ -z "$verdict" ] || problem "systemd-analyze verify $unit: $verdict"
done
"$unpacked/usr/lib/kestrum/kes" --help | grep -q '^Usage: kes <command>' || problem "kes does not start"
"$unpacked/usr/bin/kestrum-server" --help >/dev/null || problem "kestrum-server does not start"
# --version answers without a display, so it opens no window.
for program in usr/lib/kestrum/kestrum usr/lib/kestrum/kes usr/bin/kestrum-server; do
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$unpacked/$program" --version 2>&1) &&
    grep -qx "$(basename "$program") $(dpkg-deb --field "$deb" Version)" <<<"$version" ||
    problem "$program --version says: $version"
done
for page in usr/share/man/man1/kestrum.1.gz usr/share/man/man1/kes.1.gz usr/share/man/man8/kestrum-server.8.gz; do
  warnings=$(zcat "$unpacked/$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null) && [ -z "$warnings" ] ||
    problem "$page: $warnings"
done
bash -n "$unpacked/usr/share/bash-completion/completions/kes" || problem "the bash completion does not parse"
[ -s "$unpacked/usr/lib/kestrum/ui/index.html" ] && ls "$unpacked/usr/lib/kestrum/ui/assets/"*.js >/dev/null 2>&1 ||
  problem "the interface is not the built one"

# Install, remove and purge in a fresh root; the maintainer scripts run outside
# a chroot (DPKG_ROOT tells them) and the root has none of the dependencies.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
in_root() { dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null "$@"; }
# The installed system at work, as the README's Install section runs it after
# apt install: the service (started as its unit starts it, on a free port
# instead of 3001), the desktop program from the menu's launcher and kes, both
# with the workspace settings installed in /etc/kestrum (copied to the user's
# own file with this root's paths and port). Prints what failed.
run_installed() {
  local tls="$root/etc/kestrum-server" options port server log="$scratch/server.log" attempt
  [ "$(stat -c %a "$tls/key.pem")" = 600 ] && [ "$(stat -c %a "$tls/ca.key")" = 600 ] ||
    { echo "the keys are not 0600"; return 1; }
  [ "$(stat -c %a "$root/etc/default/kestrum-server")" = 600 ] || { echo "the options are not 0600"; return 1; }
  openssl verify -CAfile "$tls/ca.pem" "$tls/cert.pem" >/dev/null || { echo "the certificate is not the authority's"; return 1; }
  grep -q 'LoadCredential=tls-key:/etc/kestrum-server/key.pem' "$root/usr/lib/systemd/system/kestrum-server.service" ||
    { echo "the unit does not hand the server its key"; return 1; }
  options=$(sed -n 's/^KESTRUM_SERVER_OPTIONS=//p' "$root/etc/default/kestrum-server")
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    : >"$log"
    # shellcheck disable=SC2086 # the options are words, as systemd splits them
    "$root/usr/bin/kestrum-server" --data "$scratch/data" --ui "$root/usr/lib/kestrum/ui" \
      --tls-cert "$tls/cert.pem" --tls-key "$tls/key.pem" ${options//--port 3001/--port $port} >/dev/null 2>"$log" &
    server=$!
    until grep -q 'listening on' "$log" || ! kill -0 "$server" 2>/dev/null; do sleep 0.1; done
    grep -q "listening on https://127.0.0.1:$port" "$log" && break
    kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; server=""
  done
  [ -n "$server" ] || { cat "$log"; echo "the server did not start"; return 1; }
  pids+=("$server")
  local url="https://localhost:$port"
  mkdir -p "$HOME/.config/kestrum"
  sed -e "s|:3001|:$port|" -e "s|=/etc/|=$root/etc/|" "$root/etc/kestrum/workspace.env" >"$HOME/.config/kestrum/workspace.env"
  local https=(curl -sS --fail --cacert "$tls/ca.pem" -H "Origin: $url" -H 'Content-Type: application/json')
  # Sign in to the demo and create a CLI credential, as the window's Settings do.
  local demo credential
  demo=$("${https[@]}" -X POST -d '{}' "$url/api/demo/sign-in" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  [ -n "$demo" ] || { echo "the demo sign-in failed at $url"; return 1; }
  credential=$("${https[@]}" -X POST -H "Authorization: Bearer $demo" -H "Idempotency-Key: $(cat /proc/sys/kernel/random/uuid)" \
    -d '{"name":"My Git CLI","kind":"cli"}' "$url/api/v1/devices" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  [ -n "$credential" ] || { echo "no CLI credential"; return 1; }

  # kes login, then kes status, with a throwaway keychain.
  local status
  status=$(printf '%s\n' "$credential" |
    "$here/../scripts/private-keyring" bash -c '"$1/usr/bin/kes" login && "$1/usr/bin/kes" status' _ "$root" 2>&1) ||
    { echo "kes: $status"; return 1; }
  grep -q "Logged in to $url/" <<<"$status" || { echo "kes login: $status"; return 1; }
  grep -qi 'idle\|running\|paused' <<<"$status" || { echo "kes status: $status"; return 1; }

  # The desktop program from the menu's launcher, on the demo workspace: its
  # page loaded and asked the server for the workspace through the program.
  local before desktop
  before=$(grep -c ' GET /api/v1/snapshot 200 ' "$log" || true)
  KESTRUM_TOKEN=$demo WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 setsid xvfb-run -a "$root/usr/bin/kestrum" >"$scratch/desktop.log" 2>&1 &
  desktop=$!
  pids+=("-$desktop")
  for attempt in $(seq 600); do
    [ "$(grep -c ' GET /api/v1/snapshot 200 ' "$log" || true)" -gt "$before" ] && break
    kill -0 "$desktop" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(grep -c ' GET /api/v1/snapshot 200 ' "$log" || true)" -gt "$before" ] ||
    { tail -n 20 "$scratch/desktop.log"; echo "the desktop program did not load the workspace from $url"; return 1; }

  # Refused settings: the message on standard error, and a window that shows it.
  local refused="$scratch/refused.log" shown=""
  KESTRUM_API_URL=http://example.com NO_AT_BRIDGE=1 setsid xvfb-run -a bash -c \
    '"$1/usr/bin/kestrum" 2>"$2" & program=$!
     for i in $(seq 300); do xdotool search --name "^Kestrum$" >/dev/null 2>&1 && { echo shown; break; }; sleep 0.1; done
     kill "$program"' _ "$root" "$refused" >"$scratch/refused-window.log" 2>&1 &
  desktop=$!
  pids+=("-$desktop")
  wait "$desktop"
  shown=$(cat "$scratch/refused-window.log")
  grep -q '^Cloud connections require HTTPS' "$refused" && grep -q 'workspace.env' "$refused" ||
    { cat "$refused"; echo "refused settings were not explained on standard error"; return 1; }
  grep -q shown <<<"$shown" || { echo "refused settings opened no window: $shown"; return 1; }
  return 0
}

pids=()
stop_all() { for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null; done; }
here=$(cd "$(dirname "$0")" && pwd)
if in_root --install "$deb" >"$scratch/dpkg.log" 2>&1; then
  dpkg-query --root="$root" --show --showformat='${Status}' kestrum | grep -q 'install ok installed' || problem "not installed"
  [ "$(readlink -f "$root/usr/bin/kestrum")" = "$(readlink -f "$root/usr/lib/kestrum/launcher")" ] || problem "kestrum link broken"
  grep -q '/etc/default/kestrum-server' "$root/var/lib/dpkg/status" || problem "the server options are not a conffile"
  if ! failure=$(
    unset KESTRUM_API_URL KESTRUM_APP_URL KESTRUM_TOKEN KESTRUM_CA_FILE
    export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
    trap stop_all EXIT
    run_installed 2>&1
  ); then
    problem "the installed system: $failure"
  fi
  # What systemctl enable makes, for the purge to take away.
  mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
  ln -s /usr/lib/systemd/system/kestrum-server.service "$root/etc/systemd/system/multi-user.target.wants/"
  in_root --remove kestrum >>"$scratch/dpkg.log" 2>&1 || problem "dpkg --remove failed"
  [ ! -e "$root/usr/bin/kes" ] || problem "removal left /usr/bin/kes"
  [ -e "$root/etc/default/kestrum-server" ] || problem "removal dropped the edited options"
  in_root --purge kestrum >>"$scratch/dpkg.log" 2>&1 || problem "dpkg --purge failed"
  [ ! -e "$root/etc/default/kestrum-server" ] || problem "purge left the options"
  [ ! -L "$root/etc/systemd/system/multi-user.target.wants/kestrum-server.service" ] || problem "purge left the service enabled"
  [ ! -e "$root/etc/kestrum-server" ] || problem "purge left the certificates"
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
