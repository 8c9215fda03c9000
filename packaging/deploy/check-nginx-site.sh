#!/usr/bin/env bash
# Checks the hosted deployment's nginx site file with `nginx -t`, as an
# unprivileged user in a throwaway prefix. The file is included in a minimal
# nginx.conf as it stands, except what only root or the real machine has: its
# certificate and key point at a self-signed pair made here, and its ports 80
# and 443 become free loopback ports (nginx -t binds them; the IPv6 twins of
# those lines are left out). Warnings fail the check as errors do.
# Usage: check-nginx-site.sh SITE_FILE
set -euo pipefail
site=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=work.example.com \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir "$work/tmp"
cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log stderr;
events {}
http {
    access_log off;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/site.conf;
}
CONF

# site_for_test PORT_FOR_80 PORT_FOR_443: the site file as the check includes it.
site_for_test() {
  sed -E "s#^([[:space:]]*ssl_certificate)[[:space:]]+[^;]+;#\1 $work/cert.pem;#
          s#^([[:space:]]*ssl_certificate_key)[[:space:]]+[^;]+;#\1 $work/key.pem;#
          /^[[:space:]]*listen[[:space:]]+\[::\]:/d
          s#^([[:space:]]*listen[[:space:]]+)80([[:space:];])#\1127.0.0.1:$1\2#
          s#^([[:space:]]*listen[[:space:]]+)443([[:space:];])#\1127.0.0.1:$2\2#" "$site"
}

as_unprivileged=()
if [ "$(id -u)" -eq 0 ]; then as_unprivileged=(runuser -u nobody --); fi
for attempt in 1 2 3 4 5; do
  site_for_test $((20000 + RANDOM % 20000)) $((40000 + RANDOM % 20000)) >"$work/site.conf"
  if [ "$attempt" = 1 ]; then
    [ "$(grep -cE "$work/(cert|key)\.pem;" "$work/site.conf")" -eq 2 ] || {
      echo "check-nginx-site: expected one ssl_certificate and one ssl_certificate_key line in $site" >&2
      exit 1
    }
    if grep -E '^[[:space:]]*listen[[:space:]]' "$work/site.conf" | grep -v '127\.0\.0\.1:' >&2; then
      echo "check-nginx-site: only listen 80 and 443 (and their [::] twins) are expected in $site" >&2
      exit 1
    fi
    [ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$work"
  fi
  if out=$("${as_unprivileged[@]}" nginx -t -p "$work/" -e stderr -c "$work/nginx.conf" 2>&1); then break; fi
  # A port taken meanwhile by someone else: try others.
  grep -q 'Address already in use' <<<"$out" || break
done
if ! grep -q 'test is successful' <<<"$out"; then
  echo "$out" >&2
  echo "check-nginx-site: nginx -t refused $site" >&2
  exit 1
fi
if grep -E '\[(warn|alert|crit|emerg)\]' <<<"$out" >&2; then
  echo "check-nginx-site: nginx -t warned about $site" >&2
  exit 1
fi
echo "check-nginx-site: $site passes nginx -t"
