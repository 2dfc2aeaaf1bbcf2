#!/bin/sh
# Signs update files for the self-update (Ed25519, OpenSSL 3).
#
#   sh scripts/sign-update.sh keygen KEY.pem     make a key pair; prints the public key
#   sh scripts/sign-update.sh pubkey KEY.pem     prints the public key of a private key
#   sh scripts/sign-update.sh sign KEY.pem FILE  prints the signature of FILE
#
# The public key (Base64 of the 32-byte raw key) goes into the option
# "trust.appupdate.public-key" of the "mccs.env" beside the executable; the signature (Base64)
# goes into the update server's offer as "fileSignature". Keep KEY.pem off the repository and
# off the update server: whoever holds it can make files every installed program accepts.
set -e
usage() {
    sed -n '2,12p' "$0" >&2
    exit 2
}
[ $# -ge 2 ] || usage
command=$1
key=$2
pubkey() {
    # The DER form of an Ed25519 public key ends in the 32 raw bytes.
    openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w 0
    echo
}
case "$command" in
keygen)
    [ $# -eq 2 ] || usage
    if [ -e "$key" ]; then
        echo "sign-update.sh: $key exists; not replaced" >&2
        exit 1
    fi
    (umask 077 && openssl genpkey -algorithm ED25519 -out "$key")
    pubkey
    ;;
pubkey)
    [ $# -eq 2 ] || usage
    pubkey
    ;;
sign)
    [ $# -eq 3 ] || usage
    openssl pkeyutl -sign -rawin -inkey "$key" -in "$3" | base64 -w 0
    echo
    ;;
*)
    usage
    ;;
esac
