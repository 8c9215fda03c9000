#!/bin/sh
# Runs a command inside a private D-Bus session with a GNOME keyring that is
# unlocked with a throwaway password, in a temporary home, so that tests use a
# real Secret Service without touching the user's own keychain.
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kes-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

dbus-run-session -- sh -c '
  # --unlock reads the password on stdin and creates the login keyring with it.
  printf "throwaway-test-password" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "the test keyring did not start" >&2; kill "$keyring" 2>/dev/null; exit 1; fi
    sleep 0.1
  done
  status=0
  KES_PRIVATE_KEYRING=1 "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit $status
' sh "$@"
