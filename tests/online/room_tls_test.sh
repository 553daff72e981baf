#!/usr/bin/env bash
# A room server for strangers: TLS on the native port and the WebSocket with a certificate the
# test makes (openssl), and a WebSocket that takes pages of the configured origin only. The
# golden game is played over tls:// by three clients and a watcher that trust the certificate
# (SSL_CERT_FILE); a client that does not trust it, or that speaks without TLS, is refused, and
# so is a WebSocket upgrade from another origin.
# Usage: room_tls_test.sh KELVARANTHOS KEL_ROOM_INJECT KEL_ROOM_ATTACK
. "$(dirname "$0")/../platform/lib.sh"
. "$(dirname "$0")/lib.sh"
KEL_PROGRAM=$1

mkdir -p "$KEL_WORK/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$KEL_WORK/tls/key.pem" -out "$KEL_WORK/tls/cert.pem" 2>/dev/null ||
    kel_fail "openssl made no certificate"
export KEL_NATS_TLS_CERT=$KEL_WORK/tls/cert.pem KEL_NATS_TLS_KEY=$KEL_WORK/tls/key.pem
page=http://127.0.0.1:8000
# Trusted by the clients and the keeper (OpenSSL's own variable, which libnats follows).
export SSL_CERT_FILE=$KEL_NATS_TLS_CERT
KEL_NATS_SCHEME=tls:// KEL_NATS_ORIGINS=$page kel_start_room

# The WebSocket: a page of the configured origin is taken, one of another site refused.
ws_port=$(sed -n 's/^ *listen: "127.0.0.1:\([0-9]*\)"$/\1/p' "$KEL_WORK/server/nats.conf" | tail -1)
upgrade() {
    curl -s -o /dev/null -w '%{http_code}' --max-time 5 --cacert "$KEL_NATS_TLS_CERT" \
        -H "Connection: Upgrade" -H "Upgrade: websocket" -H "Sec-WebSocket-Version: 13" \
        -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==" -H "Origin: $1" "https://127.0.0.1:$ws_port/"
}
[ "$(upgrade "$page")" = 101 ] || kel_fail "the page's own origin was refused: $(upgrade "$page")"
[ "$(upgrade https://evil.example)" = 403 ] ||
    kel_fail "another site's page was taken: $(upgrade https://evil.example)"

# Without the certificate's trust, or without TLS: refused.
plain=${KEL_SERVER#tls://}
for case in "untrusted tls://$plain" "plain $plain"; do
    status=0
    SSL_CERT_FILE=/dev/null XDG_STATE_HOME="$KEL_WORK/x" "$KEL_PROGRAM" --text \
        --join "$KEL_CODE@${case#* }" </dev/null >"$KEL_WORK/x.out" 2>&1 || status=$?
    [ "$status" = 1 ] && grep -qi "cannot reach the server" "$KEL_WORK/x.out" ||
        kel_fail "a client ${case%% *} was not refused: $status $(cat "$KEL_WORK/x.out")"
done

last=$(grep -c '' "$KEL_GOLDEN.keys")
kel_play_golden 1 $((last - 1))
for client in $KEL_CLIENTS; do
    kel_wait_golden "$client" "$last"
done
echo "PASS: the golden game over TLS; other origins, untrusted and plain clients refused"
