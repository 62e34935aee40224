#!/usr/bin/env bash
# Checks the packages scripts/package-linux.sh left in DIST_DIR:
#
#   - lintian finds no error in the .deb (its warnings are printed), and the
#     change log's latest entry is for the package's version;
#   - the .rpm holds the programs, the menu entry, the icons, the manual
#     pages, the copyright and the change log, and the very files of the
#     .deb (same paths, permissions and contents);
#   - the .rpm requires the libraries the programs link (Qt, xcb, the C and
#     C++ run-time) and nothing else;
#   - the .deb installs with apt-get, its tesmira-cli runs, its manual page
#     names every option of tesmira-cli --help, and it removes again without
#     leaving a file behind. This needs root or sudo without a password, and a
#     machine where tesmira is not installed already; without root it is
#     skipped with a word.
#
#   scripts/check-linux-packages.sh DIST_DIR
#
# Needs (Debian): dpkg-dev rpm lintian (scripts/deps.sh packages).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: check-linux-packages.sh DIST_DIR" >&2
  exit 2
fi
dist=$(cd "$1" && pwd)
csort() { LC_ALL=C sort "$@"; }
say() { printf 'check-linux-packages: %s\n' "$*"; }
fail() {
  printf 'check-linux-packages: FAILED: %s\n' "$*" >&2
  exit 1
}

missing=()
for tool in dpkg-deb rpm lintian sha256sum; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ ${#missing[@]} -eq 0 ]] ||
  fail "missing ${missing[*]} (scripts/deps.sh packages installs them)"

shopt -s nullglob
debs=("$dist"/tesmira_*.deb)
rpms=("$dist"/tesmira-*.rpm)
[[ ${#debs[@]} -eq 1 && ${#rpms[@]} -eq 1 ]] ||
  fail "expected one tesmira .deb and one .rpm in $dist (scripts/package-linux.sh makes them)"
deb=${debs[0]}
rpm=${rpms[0]}
work=$(mktemp -d)
installed=
root=()  # how apt-get is run: as root, or through sudo
cleanup() {
  if [[ -n "$installed" ]]; then
    say "removing tesmira after a failed check"
    DEBIAN_FRONTEND=noninteractive "${root[@]}" apt-get remove -y -qq tesmira >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

say "lintian $(basename "$deb")"
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian-output.txt" 2>&1 || status=$?
# Root gets a word from lintian about running as root; it is no finding.
grep -v 'running with root privileges is not recommended' "$work/lintian-output.txt" \
  >"$work/lintian.txt" || true
cat "$work/lintian.txt"
[[ $status -eq 0 ]] || fail "lintian reports errors in $(basename "$deb")"
say "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors," \
  "$(grep -c '^W:' "$work/lintian.txt" || true) warnings"

# lintian does not compare the change log with the package.
version=$(dpkg-deb -f "$deb" Version)
logged=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/tesmira/changelog.gz |
  zcat | sed -n '1s/^tesmira (\([^)]*\)).*/\1/p')
[[ "$logged" == "$version" ]] ||
  fail "the change log's latest entry is for '$logged', the package is $version (packaging/linux/changelog)"
say "the change log's latest entry is for $version"

say "the files of $(basename "$rpm")"
rpm -qlp "$rpm" >"$work/rpm-list.txt"
expected=(
  /usr/bin/tesmira
  /usr/bin/tesmira-cli
  /usr/share/applications/tesmira.desktop
  /usr/share/icons/hicolor/16x16/apps/tesmira.png
  /usr/share/icons/hicolor/24x24/apps/tesmira.png
  /usr/share/icons/hicolor/32x32/apps/tesmira.png
  /usr/share/icons/hicolor/48x48/apps/tesmira.png
  /usr/share/icons/hicolor/256x256/apps/tesmira.png
  /usr/share/man/man1/tesmira.1.gz
  /usr/share/man/man1/tesmira-cli.1.gz
  /usr/share/doc/tesmira/copyright
  /usr/share/doc/tesmira/changelog.gz
)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/rpm-list.txt" || fail "$(basename "$rpm") lacks $path"
done
say "all ${#expected[@]} expected files are there"
license=$(rpm -qp --qf '%{LICENSE}' "$rpm")
[[ "$license" == MIT ]] || fail "the .rpm's licence is '$license', not MIT (LICENSE)"
say "the .rpm's licence: $license"

# Each file as "permissions path sha256", directories left out (each
# package manager owns a different set of them).
say "comparing the payloads of the .deb and the .rpm"
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { path = $6; sub(/^\./, "", path); print $1, path }' |
  csort -k2 >"$work/deb-modes.txt"
(cd "$work/deb" && find . ! -type d -print0 | xargs -0 sha256sum) |
  awk '{ path = $2; sub(/^\./, "", path); print path, $1 }' | csort >"$work/deb-sums.txt"
LC_ALL=C join -1 2 -2 1 -o 1.1,1.2,2.2 "$work/deb-modes.txt" "$work/deb-sums.txt" >"$work/deb-payload.txt"
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES} %{FILEDIGESTS}\n]' "$rpm" |
  awk '$1 !~ /^d/' | csort -k2 >"$work/rpm-payload.txt"
if ! diff -u "$work/deb-payload.txt" "$work/rpm-payload.txt" >"$work/payload.diff"; then
  cat "$work/payload.diff" >&2
  fail "the .deb and the .rpm hold different files (- .deb, + .rpm)"
fi
say "the same $(wc -l <"$work/rpm-payload.txt") files, permissions and contents"

say "rpm -qpR $(basename "$rpm")"
rpm -qpR "$rpm" | tee "$work/requires.txt"
grep -qE '^libQt[56]Widgets\.so\.[56]\(\)' "$work/requires.txt" ||
  fail "the .rpm does not require Qt Widgets"
grep -qE '^libxcb\.so\.1\(\)' "$work/requires.txt" || fail "the .rpm does not require libxcb"
if grep -vE '^(lib[A-Za-z0-9_+.-]+\.so(\.[0-9]+)*\([A-Za-z0-9_.]*\)\(64bit\)|rtld\(GNU_HASH\)|rpmlib\(.*)$' \
    "$work/requires.txt" >"$work/odd-requires.txt"; then
  cat "$work/odd-requires.txt" >&2
  fail "the .rpm requires something other than the libraries its programs link"
fi

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    root=(sudo -n)
  else
    say "SKIPPED installing the .deb: not root and no sudo without a password"
    say "passed"
    exit 0
  fi
fi
if dpkg-query -W -f='${Status}\n' tesmira 2>/dev/null | grep -q ' installed$'; then
  fail "tesmira is installed on this machine already; remove it first (apt-get remove tesmira)"
fi

say "apt-get install -y $deb"
installed=yes
DEBIAN_FRONTEND=noninteractive "${root[@]}" apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get could not install $(basename "$deb")"; }
dpkg-query -L tesmira >"$work/installed.txt"
for path in "${expected[@]}"; do
  [[ -f "$path" ]] || fail "$path is not there after installing"
done
words=$(/usr/bin/tesmira-cli 13.04.1999)
[[ "$words" == "тринадцатое апреля тысяча девятьсот девяносто девятого года" ]] ||
  fail "the installed tesmira-cli wrote '$words' for 13.04.1999"
say "the installed tesmira-cli: 13.04.1999 -> $words"
# The licence: the copyright file, and what both programs' --version say.
grep -qx 'License: MIT' /usr/share/doc/tesmira/copyright ||
  fail "/usr/share/doc/tesmira/copyright does not give the MIT licence"
for program in tesmira tesmira-cli; do
  notice=$("/usr/bin/$program" --version | tail -n 2)
  [[ "$notice" == $'Copyright (c) 2026 The Tesmira authors\nЛицензия: MIT' ]] ||
    fail "$program --version says '$notice' about the licence"
done
say "the copyright file and both --version give the MIT licence"
# Every option of --help has its entry in the manual page.
page=$(zcat /usr/share/man/man1/tesmira-cli.1.gz | sed 's/\\-/-/g')
options=$(/usr/bin/tesmira-cli --help | grep -oE -- '--[a-z][a-z-]*' | csort -u)
[[ -n "$options" ]] || fail "found no option in the installed tesmira-cli --help"
for option in $options; do
  grep -qF -- "$option" <<<"$page" || fail "tesmira-cli(1) does not describe $option"
done
say "tesmira-cli(1) describes all $(wc -w <<<"$options") options of tesmira-cli --help"

say "apt-get remove -y tesmira"
DEBIAN_FRONTEND=noninteractive "${root[@]}" apt-get remove -y -qq tesmira >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "apt-get could not remove tesmira"; }
installed=
if dpkg-query -W -f='${Status}\n' tesmira 2>/dev/null | grep -q ' installed$'; then
  fail "tesmira is still installed after apt-get remove"
fi
while read -r path; do
  [[ -d "$path" || ! -e "$path" ]] || fail "$path is left behind after removing tesmira"
done <"$work/installed.txt"
say "installed and removed cleanly"
say "passed"
