# Shared by the scripts: configure and build one build kind, quietly, logging to build/<kind>.log.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KES_JOBS:-$(nproc)}  # KES_JOBS caps parallel jobs on a shared machine

# configure_and_build <kind> [cmake args...]: configures build/<kind> and builds
# all of it, or only the targets named in $build_targets (space-separated).
configure_and_build() {
  local kind=$1; shift
  local dir="$root/build/$kind" log="$root/build/$kind.log"
  local targets=()
  [ -n "${build_targets:-}" ] && read -ra targets <<<"--target $build_targets"
  mkdir -p "$root/build"
  echo "build: $kind${build_targets:+ ($build_targets)}"
  if ! { cmake -S "$root" -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs" "${targets[@]}"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "build: $kind failed (full log: build/$kind.log)"
    return 1
  fi
}

# The development build kind the run command and the tests share: both configure
# it with the same arguments, so neither recompiles what the other built.
# build_debug [target...] builds only the named targets.
build_debug() {
  build_targets="$*" configure_and_build debug -DCMAKE_BUILD_TYPE=Debug -DKES_DEV_BUILD=ON
}

# Sanitized build with clang (ASan + UBSan), which also builds the fuzz targets.
build_sanitize() {
  configure_and_build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DKES_SANITIZE=ON -DKES_FUZZ=ON -DKES_BUILD_BENCH=OFF -DKES_DEV_BUILD=ON
}

# The desktop program loading its pages from the UI dev server (scripts/run --ui-dev).
build_ui_dev() {
  local dir="$root/build/ui-dev" log="$root/build/ui-dev.log"
  mkdir -p "$root/build"
  echo "build: ui-dev"
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKES_DEV_BUILD=ON \
           -DKES_DESKTOP_DEV_SERVER=ON -DKES_BUILD_TESTS=OFF -DKES_BUILD_BENCH=OFF &&
         cmake --build "$dir" -j "$jobs" --target kestrum_desktop; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "build: ui-dev failed (full log: build/ui-dev.log)"
    return 1
  fi
}

# build_release (all of it; $build_targets narrows it, as for configure_and_build).
build_release() {
  configure_and_build release -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF -DKES_DEV_BUILD=OFF
}

# ThreadSanitizer build of the desktop's command-layer tests only (the observer
# running while commands run); nothing else is built in it.
build_tsan() {
  local dir="$root/build/tsan" log="$root/build/tsan.log"
  mkdir -p "$root/build"
  echo "build: tsan"
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_DEV_BUILD=ON \
           -DKES_BUILD_BENCH=OFF -DKES_DESKTOP_COMMANDS_ONLY=ON \
           -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
           -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
         cmake --build "$dir" -j "$jobs" --target kes_desktop_tests; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "build: tsan failed (full log: build/tsan.log)"
    return 1
  fi
}

# True when a Secret Service (GNOME Keyring, KWallet, KeePassXC…) answers on this
# session's D-Bus. Without a session bus address nothing is asked, so no bus is
# started as a side effect.
secret_service_running() {
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    return 1
  fi
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}

# make_package <kind>: the Debian package of build/<kind> with CPack, from the
# programs already built there and the interface in dist/; it goes to
# build/<kind>/packages/.
make_package() {
  local kind=$1
  local log="$root/build/package-$kind.log"
  echo "build: package ($kind)"
  rm -f "$root/build/$kind/packages/"kestrum_*.deb
  if ! (cd "$root/build/$kind" && cpack -G DEB) >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "build: package failed (full log: build/package-$kind.log)"
    return 1
  fi
}
