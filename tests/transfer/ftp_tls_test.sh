#!/usr/bin/env bash
# FTP with TLS against vsftpd that requires it (anonymous login, as ssl_enable with
# force_anon_logins_ssl and force_anon_data_ssl): the login and every transfer go
# encrypted when the server's certificate is trusted through the system's store (a
# test authority added with update-ca-certificates and taken out again however the
# test ends), and nothing is fetched from a server whose certificate is not trusted.
# Servers without TLS are every other test's. Needs root and vsftpd; skipped (status
# 77) without them.
# Usage: ftp_tls_test.sh QUORVUPDATER
set -uo pipefail
program=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "skipped: trusting a test certificate needs root"; exit 77; }
[ -x /usr/sbin/vsftpd ] || { echo "skipped: no vsftpd"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-ftptls-XXXXXX")
chmod 755 "$work" # vsftpd serves it as its anonymous user
anchor=/usr/local/share/ca-certificates/quorv-test-authority-$$.crt
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null
  if [ -e "$anchor" ]; then
    rm -f "$anchor"
    update-ca-certificates --fresh > /dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A test authority and a certificate for 127.0.0.1 from it; a second one signs itself.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorv test authority" \
  -keyout ca.key -out ca.crt 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout trusted.key -out trusted.csr 2> /dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > san.ext
openssl x509 -req -in trusted.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext \
  -out trusted.crt 2> /dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout untrusted.key -out untrusted.crt 2> /dev/null
cp ca.crt "$anchor"
update-ca-certificates > /dev/null 2>&1 || { echo "FAIL: update-ca-certificates"; exit 1; }

mkdir -p remote/quorv install
chmod 755 remote remote/quorv
head -c 30000 /dev/urandom > remote/pak0.pk3
chmod 644 remote/pak0.pk3
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' remote/pak0.pk3)

# start_vsftpd NAME: vsftpd over remote/ with NAME.crt, requiring TLS; prints its port.
# vsftpd cannot take port 0, so a free one is picked and, if taken meanwhile, another.
start_vsftpd() {
  local port
  for _ in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat > "$1.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
local_enable=NO
write_enable=NO
anon_root=$work/remote
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
rsa_cert_file=$work/$1.crt
rsa_private_key_file=$work/$1.key
secure_chroot_dir=/var/run/vsftpd/empty
pasv_address=127.0.0.1
seccomp_sandbox=NO
CONF
    mkdir -p /var/run/vsftpd/empty
    /usr/sbin/vsftpd "$work/$1.conf" > "$work/$1.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
      (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && { echo "$port"; return 0; }
      kill -0 "${pids[-1]}" 2> /dev/null || break
      sleep 0.1
    done
  done
  echo "FAIL: vsftpd ($1) did not start" >&2; cat "$work/$1.out" >&2
  return 1
}
trusted=$(start_vsftpd trusted) || exit 1
untrusted=$(start_vsftpd untrusted) || exit 1
for port in "$trusted" "$untrusted"; do
  printf '<document><update version="1"><mirrors><m url="ftp://anonymous:quorv@127.0.0.1:%s/"/></mirrors><files><f name="pak0.pk3" crc="%s"/></files></update></document>\n' \
    "$port" "$crc" > "remote/quorv/filelist-$port.xml"
done

cd install
QUORV_MANIFEST_URL="ftp://anonymous:quorv@127.0.0.1:$trusted/quorv/filelist-$trusted.xml" "$program" --update \
  > /dev/null 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { fail "trusted TLS server: exit status $status"; cat "$work/err"; }
cmp -s pak0.pk3 "$work/remote/pak0.pk3" || fail "trusted TLS server: pak0.pk3 not installed"

rm -f pak0.pk3
QUORV_MANIFEST_URL="ftp://anonymous:quorv@127.0.0.1:$untrusted/quorv/filelist-$untrusted.xml" "$program" --update \
  > /dev/null 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || { fail "untrusted TLS server: exit status $status, not 2"; cat "$work/err"; }
grep -qi "certificate" "$work/err" || { fail "untrusted TLS server: no word on the certificate"; cat "$work/err"; }
[ -e pak0.pk3 ] && fail "untrusted TLS server: a file was installed"

[ "$failures" -eq 0 ] && echo "FTP TLS test passed"
exit "$failures"
