# Sourced by the scripts that run the programs against TLS servers on loopback, once
# they have set work (their scratch folder) and store (the system's certificate bundle).
# The servers a script starts go in pids: they are stopped, and work removed, however
# the script ends. fail counts a failure; store_before is the store's digest, which the
# script checks at its end.
pids=()
cleanup() {
  if [ ${#pids[@]} -gt 0 ]; then
    kill "${pids[@]}" 2> /dev/null
    wait "${pids[@]}" 2> /dev/null # each stops its server before it ends
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
store_before=$(sha256sum < "$store")

# test_authority NAME: in the working folder, a test authority (ca.crt, ca.key), a
# certificate for 127.0.0.1 from it (NAME.crt, NAME.key), and bundle.crt, the system's
# bundle with the authority added, for the test's mount namespace only.
test_authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorv test authority" \
    -keyout ca.key -out ca.crt 2> /dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$1.key" -out "$1.csr" 2> /dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' > san.ext
  openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext \
    -out "$1.crt" 2> /dev/null
  cat "$store" ca.crt > bundle.crt
}
