#!/usr/bin/env bash
# Signs one Windows executable in place with Authenticode (SHA-256):
#
#   scripts/lib/sign-file.sh FILE.exe
#
# The certificate and its private key (PEM, or DER for the certificate) come
# from TESMIRA_SIGN_CERT and TESMIRA_SIGN_KEY; TESMIRA_SIGN_KEY_PASS_FILE
# names a file holding the key's password, if it has one; TESMIRA_SIGN_TIMESTAMP
# an RFC 3161 time-stamp server, when one is to be used. Nothing is signed
# with a built-in key: without a certificate the script fails.
#
# TESMIRA_SIGNED_COPIES, when set, names a folder that receives a copy of
# every file signed, so a check can look at files that are packed right after
# signing (the setup's uninstaller).
set -euo pipefail

file=${1:?usage: sign-file.sh FILE.exe}
: "${TESMIRA_SIGN_CERT:?TESMIRA_SIGN_CERT names no certificate}"
: "${TESMIRA_SIGN_KEY:?TESMIRA_SIGN_KEY names no key}"

args=(sign -h sha256 -n Tesmira -certs "$TESMIRA_SIGN_CERT" -key "$TESMIRA_SIGN_KEY")
[[ -n "${TESMIRA_SIGN_KEY_PASS_FILE:-}" ]] && args+=(-readpass "$TESMIRA_SIGN_KEY_PASS_FILE")
[[ -n "${TESMIRA_SIGN_TIMESTAMP:-}" ]] && args+=(-ts "$TESMIRA_SIGN_TIMESTAMP")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
osslsigncode "${args[@]}" -in "$file" -out "$work/signed" >/dev/null
cp -f "$work/signed" "$file"

if [[ -n "${TESMIRA_SIGNED_COPIES:-}" ]]; then
  mkdir -p "$TESMIRA_SIGNED_COPIES"
  cp "$file" "$TESMIRA_SIGNED_COPIES/$(date +%s%N)-$(basename "$file")"
fi
