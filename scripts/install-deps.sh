#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12; quiet when all is there.
set -euo pipefail
# How long apt waits for another apt's lock before it gives up.
lock_seconds=600
packages=(
  build-essential cmake pkg-config ccache
  libcurl4-openssl-dev libcurlpp-dev libtinyxml-dev libisal-dev zlib1g-dev libxxhash-dev
  libfltk1.3-dev libgtest-dev libcli11-dev libsodium-dev libssl-dev
  python3 python3-pyftpdlib curl rhash bc
  proftpd-core proftpd-mod-crypto squid nginx-light openssl ca-certificates
  xvfb xdotool imagemagick x11-utils
  clang libclang-rt-14-dev
  dpkg-dev file lintian mandoc devscripts
)
# --windows: also what the cross-build for Windows and its tests under wine need.
if [ "${1:-}" = "--windows" ]; then
  packages+=(mingw-w64 wine wine64 libz-mingw-w64-dev googletest zip unzip osslsigncode)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Debian starts an installed server (nginx, proftpd) at once; the tests start their own.
  policy_made=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo_cmd tee /usr/sbin/policy-rc.d >/dev/null
    $sudo_cmd chmod +x /usr/sbin/policy-rc.d
    policy_made=1
  fi
  # Another apt (an unattended upgrade, a second helper's install) may hold dpkg's lock:
  # wait for it instead of failing at once with "Could not get lock".
  lock_wait=(-o DPkg::Lock::Timeout="$lock_seconds")
  echo "(waiting up to $lock_seconds s for apt's lock should another apt hold it)"
  $sudo_cmd apt-get "${lock_wait[@]}" update -qq
  $sudo_cmd apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  [ -z "$policy_made" ] || $sudo_cmd rm -f /usr/sbin/policy-rc.d
fi
# vsftpd conflicts with proftpd as a package, so it is never installed: the tests run it
# from its package (and libwrap's, which it links) unpacked into a cache outside the clone.
vsftpd_cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorv-vsftpd"
if [ ! -x "$vsftpd_cache/usr/sbin/vsftpd" ]; then
  echo "Unpacking vsftpd into $vsftpd_cache"
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download -qq vsftpd libwrap0 2>/dev/null)
  unpacked="$vsftpd_cache.$$"
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
  rm -rf "$debs"
  # Another run may have unpacked it meanwhile: its copy stays.
  mkdir -p "$(dirname "$vsftpd_cache")"
  mv -T "$unpacked" "$vsftpd_cache" 2>/dev/null || rm -rf "$unpacked"
fi
