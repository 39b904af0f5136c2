# Sourced by the benchmarks that run over TLS: a test authority and a server certificate it
# signed, so that both ours and lftp check the server as they would a portal's.
#
#   make_certificates DIR ADDRESS   writes DIR/ca.pem, DIR/server.pem and DIR/server.key; the
#                                   server certificate names ADDRESS (an IP address)
make_certificates() {
    local dir=$1 address=$2
    command -v openssl >/dev/null || { apt-get update -qq && apt-get install -y -qq openssl >/dev/null; }
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=OVR bench authority" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$address" \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        "$address" >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
    # vsftpd reads them after dropping to its own user.
    chmod 644 "$dir/server.pem" "$dir/server.key" "$dir/ca.pem"
}
