#!/usr/bin/env bash
# Builds the release as scripts/release.sh does, signed with a throwaway
# certificate made here, and checks it:
#
#   scripts/check-release.sh [--no-linux]
#
# - every signature (the Windows programs in the zip, the setup, and the
#   uninstaller the setup carries) verifies against that certificate;
# - the Linux packages pass scripts/check-linux-packages.sh (lintian, install
#   and removal, the same files in the .deb and the .rpm).
# The certificate lives in a temporary folder and is gone afterwards; it signs
# nothing that leaves this machine. The 64-bit build of the setup, for the
# tests under Wine, is left in build/release-check/tesmira-setup-amd64.exe.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^#define TESMIRA_VERSION_STRING "\(.*\)".*/\1/p' "$root/base/version.h")
out=$root/build/release-check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tesmira throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
TESMIRA_SIGN_CERT=$work/cert.pem TESMIRA_SIGN_KEY=$work/key.pem \
  TESMIRA_SIGNED_COPIES=$work/signed TESMIRA_TEST_SETUP=$out/tesmira-setup-amd64.exe \
  "$root/scripts/release.sh" "$@"

verify() {  # verify() FILE WHAT
  if osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; then
    echo "check-release: signature verifies: $2"
  else
    cat "$work/verify.log" >&2
    echo "check-release: signature does not verify: $2" >&2
    exit 1
  fi
}
unzip -q "$root/dist/tesmira-$version.zip" -d "$work/zip"
for exe in x64/tesmira.exe x86/tesmira.exe tesmira-cli.exe; do
  verify "$work/zip/tesmira-$version/$exe" "$exe in the zip"
done
grep -qx $'Copyright (c) 2026 The Tesmira authors\r' "$work/zip/tesmira-$version/LICENSE.txt" || {
  echo "check-release: the zip's LICENSE.txt lacks the copyright line (LICENSE, with CR LF)" >&2
  exit 1
}
echo "check-release: the zip carries LICENSE.txt"
verify "$root/dist/tesmira-$version-setup.exe" "the setup"
verify "$out/tesmira-setup-amd64.exe" "the 64-bit setup for the tests"
# makensis signs the uninstaller in a temporary file before packing it, once
# for each setup built.
uninstallers=("$work"/signed/*-makensis*)
[[ ${#uninstallers[@]} -eq 2 && -f "${uninstallers[0]}" ]] || {
  echo "check-release: expected two signed uninstallers, found ${#uninstallers[@]}" >&2
  exit 1
}
for u in "${uninstallers[@]}"; do verify "$u" "the uninstaller"; done
# And an unsigned program must not pass: the check itself works.
if osslsigncode verify -CAfile "$work/cert.pem" \
  -in "$root/build-release-x64/app/win/tesmira.exe" >/dev/null 2>&1; then
  echo "check-release: an unsigned program passed the signature check" >&2
  exit 1
fi

if [[ "${1:-}" != --no-linux ]]; then
  "$root/scripts/check-linux-packages.sh" "$root/dist"
fi
echo "check-release: all good"
