# The environment of a test run of the program: a private HOME and data folder,
# and WebKitGTK's sandbox and GPU compositing off, which this container cannot
# provide. Only the tests do this; the program never does.
harness_env() {
  local work=$1
  rm -rf "$work" && mkdir -p "$work/home" "$work/data"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  unset KESTRUM_TOKEN
}
