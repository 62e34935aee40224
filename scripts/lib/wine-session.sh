# shellcheck shell=bash disable=SC2154
# (session_name and session_dir come from scripts/lib/session.sh.)
# One Wine session on a private X server (scripts/lib/x-session.sh), the way
# the end-to-end tests and the benchmarks need it. Sourced after session.sh
# and x-session.sh:
#
#   session_begin NAME WORKDIR
#   wine_session_start PREFIX KEEP [DPI] [WM]   # KEEP: 1 reuses a booted PREFIX
#   "$wine_cmd" prog.exe ...               # as many programs as wanted
#   session_end                            # from the script's cleanup
#
# wine_session_start:
# - starts Xvfb on a free display (${TESMIRA_SCREEN:-1280x1024x24});
# - with KEEP 0, or when PREFIX has not been booted, creates a fresh Wine
#   prefix in PREFIX and boots it once; then configures it: a Wine virtual
#   desktop of 1280x1024 (Xvfb has no window manager; without the desktop
#   Wine waits up to 2 s on every hide or destroy of a managed window, and
#   focus would not behave as on Windows) and, with DPI, the system DPI
#   (HKCU\Control Panel\Desktop LogPixels, which Wine's user32 reads when a
#   process starts; none given removes an earlier one);
# - keeps one wineserver running for the whole session (a cold wineserver
#   costs over a second per program start);
# - gives Wine a font set of its own (wine_session_fonts below): the fonts of
#   the packages in wine_session_font_packages, and no other font of the
#   machine, so the programs see the same fonts on every machine. A PREFIX
#   booted with another font set is booted afresh even with KEEP 1;
# - with WM `openbox`, runs openbox on the X server (x_session_wm) and no
#   virtual desktop instead: Wine's windows are X windows that openbox
#   manages, stacks and focuses, as on a Linux desktop (stacking, focus and
#   activation then follow the window manager's rules). A PREFIX last used
#   the other way is set the new way and its wineserver restarted once.
# It exports DISPLAY, WINEPREFIX, WINEDEBUG (default -all), WINEDLLOVERRIDES,
# FONTCONFIG_FILE, TESMIRA_WINE_DPI (the DPI asked for, if any) and
# TESMIRA_WINE_WM (the window manager, if any). session_end stops the
# wineserver (wineserver -k, with every program of the prefix), the window
# manager and the X server it started, and nothing else.
# Environment: WINE (the loader, default `wine`).

wine_cmd=${WINE:-wine}
wine_session_server_pid=""

wine_session_now() { date +%s.%N; }
wine_session_elapsed() { awk -v a="$1" -v b="$(wine_session_now)" 'BEGIN { printf "%.1f", b - a }'; }

# The server in the foreground (-f) so that its PID is ours, in a session of its
# own so that a signal to our process group reaches it only through the trap;
# -p keeps it alive between the programs of the session.
wine_session_server_start() {
  setsid wineserver -f -p > "$session_dir/wineserver.log" 2>&1 &
  wine_session_server_pid=$!
  session_adopt "$wine_session_server_pid" wineserver
  sleep 0.1
  if ! kill -0 "$wine_session_server_pid" 2> /dev/null; then
    cat "$session_dir/wineserver.log" >&2
    echo "$session_name: wineserver did not start (another one running in $WINEPREFIX?)" >&2
    wine_session_server_pid=""
    return 1
  fi
}

wine_session_server_stop() {
  wineserver -k 2> /dev/null || true
  wait "$wine_session_server_pid" 2> /dev/null || true
  wine_session_server_pid=""
}

# The packages whose fonts Wine sees (scripts/deps.sh installs them with the
# windows group): DejaVu and Liberation, which Wine's font mapper takes for
# faces it lacks, and Wine's own fonts (Tahoma, which Wine puts behind
# "MS Shell Dlg", MS Sans Serif, Marlett and the rest).
wine_session_font_packages=(fonts-dejavu-core fonts-liberation fonts-wine)

# Wine lists every font fontconfig knows, and when a program asks for a face
# it lacks (or one without the character set asked for), its font mapper
# takes a stand-in from that list. So the fonts installed on the machine
# decide which font draws the window: fonts-liberation2 (which LibreOffice
# brings) replaces Liberation Sans 1.07 with 2.x, and Wine 8's Uniscribe
# reads past the glyphs of a run while applying that font's mark-to-mark
# positioning (GPOS_apply_MarkToMark) and crashes the program when an edit
# control lays out some Cyrillic text (typing «30 дек 2099» is enough).
# Debian's Wine does not load its own fonts folder either, so without this
# even "MS Sans Serif" is a stand-in.
#
# wine_session_font_list prints the font set, one line per font (path, size,
# time); it fails with a message when a package is missing.
# wine_session_fonts PREFIX LIST writes PREFIX/fontconfig/: fonts/, links to
# the font files of LIST; fonts.conf, which names that folder and a cache
# folder beside it and nothing else (no /etc/fonts rules, no ~/.fonts); and
# fontset, LIST itself, which tells a later session whether the font set
# changed. The folder lives in the prefix so that the paths Wine records in
# the prefix's registry stay valid from one session to the next.
wine_session_font_list() {
  local files installed f
  files=$(dpkg-query -L "${wine_session_font_packages[@]}" 2> /dev/null |
    grep -E '\.(ttf|ttc|otf|fon)$' | sort) || true
  installed=$(dpkg-query -W -f='${Status}\n' "${wine_session_font_packages[@]}" 2> /dev/null |
    grep -c ' installed$') || true
  if [[ -z $files || $installed -ne ${#wine_session_font_packages[@]} ]]; then
    echo "$session_name: the fonts of ${wine_session_font_packages[*]} are missing (scripts/deps.sh windows)" >&2
    return 1
  fi
  while IFS= read -r f; do
    if [[ -f $f ]]; then stat -L -c '%n %s %Y' "$f"; fi
  done <<< "$files"
}

wine_session_fonts() {
  local dir=$1/fontconfig list=$2 f
  # Unchanged: kept, with fontconfig's cache.
  [[ -f $dir/fonts.conf && "$(cat "$dir/fontset" 2> /dev/null)" == "$list" ]] && return 0
  rm -rf "$dir"
  mkdir -p "$dir/fonts" "$dir/cache"
  while read -r f _; do
    ln -s "$f" "$dir/fonts/${f##*/}"
  done <<< "$list"
  printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">' \
    '<fontconfig>' "  <dir>$dir/fonts</dir>" "  <cachedir>$dir/cache</cachedir>" '</fontconfig>' \
    > "$dir/fonts.conf"
  printf '%s\n' "$list" > "$dir/fontset"
}

wine_session_start() {
  local prefix=$1 keep=$2 dpi=${3:-} wm=${4:-} booted=0 t0 logpixels reg_file fonts desktop
  local restart=0 desktop_value
  case "$wm" in
    '') desktop=virtual ;;
    openbox) desktop=openbox ;;
    *) echo "$session_name: unknown window manager '$wm' (only openbox)" >&2; return 1 ;;
  esac
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono/Gecko installer dialogs during wineboot, no menu entries or file
  # associations written into the user's desktop.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
  mkdir -p "$prefix"
  WINEPREFIX=$(cd "$prefix" && pwd)
  export WINEPREFIX
  prefix=$WINEPREFIX

  x_session_xvfb "${TESMIRA_SCREEN:-1280x1024x24}" || return 1
  if [[ -n $wm ]]; then
    # Before any Wine window exists, so that each is mapped managed.
    x_session_wm || return 1
    export TESMIRA_WINE_WM=$wm
  else
    unset TESMIRA_WINE_WM
  fi

  # -k only reaches the wineserver of this WINEPREFIX, which is ours.
  session_on_end env WINEPREFIX="$WINEPREFIX" wineserver -k
  fonts=$(wine_session_font_list) || return 1
  [[ -f "$prefix/system.reg" && -f "$prefix/user.reg" ]] && booted=1
  # Wine keeps the fonts it found in the prefix's registry and reads them from
  # there at the next start, so a prefix booted with other fonts (or from
  # before the font set was the session's) is booted afresh.
  if [[ $booted -eq 1 && $keep -ne 0 && "$(cat "$prefix/fontconfig/fontset" 2> /dev/null)" != "$fonts" ]]; then
    echo "$session_name: the font set changed; booting $prefix afresh" >&2
    booted=0
  fi
  if [[ $keep -eq 0 || $booted -eq 0 ]]; then
    # A leftover server of an earlier run in this prefix would keep the old files.
    wineserver -k 2> /dev/null || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    booted=0
  fi
  wine_session_fonts "$prefix" "$fonts"
  export FONTCONFIG_FILE=$prefix/fontconfig/fonts.conf
  wine_session_server_start || return 1

  if [[ $booted -eq 0 ]]; then
    t0=$(wine_session_now)
    "$wine_cmd" wineboot -i > "$session_dir/boot.log" 2>&1 ||
      { cat "$session_dir/boot.log" >&2; return 1; }
    echo "$session_name: booted $prefix in $(wine_session_elapsed "$t0") s" >&2
  fi
  # Debian's Wine ships Marlett, the font of the title-bar buttons, without
  # installing it in new prefixes: without it the buttons draw as letters.
  if [[ -f /usr/share/wine/fonts/marlett.ttf && ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]]; then
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
  fi

  # One reg.exe run for all settings: every Wine process start costs a fraction
  # of a second. LogPixels="-" removes a DPI left by an earlier session.
  if [[ -n "$dpi" ]]; then
    logpixels=$(printf 'dword:%08x' "$dpi")
    export TESMIRA_WINE_DPI=$dpi
  else
    logpixels=-
  fi
  reg_file=$session_dir/session.reg
  # Under a window manager, Desktop=- removes the virtual desktop: each
  # top-level window is an X window of its own.
  if [[ $desktop == virtual ]]; then
    desktop_value='"Desktop"="Default"'
  else
    desktop_value='"Desktop"=-'
  fi
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' "$desktop_value" '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x1024"' '' \
    '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=$logpixels" '' > "$reg_file"
  "$wine_cmd" reg import "Z:${reg_file//\//\\}" > "$session_dir/reg.log" 2>&1 ||
    { cat "$session_dir/reg.log" >&2; echo "$session_name: reg failed" >&2; return 1; }

  # The desktop process (started by wineboot, or by reg itself) took the
  # setting it found then, and keeps it for the whole server: after a boot,
  # or when the prefix was last used the other way, a new server takes the
  # one just written.
  [[ $booted -eq 0 || "$(cat "$prefix/tesmira-desktop" 2> /dev/null)" != "$desktop" ]] && restart=1
  printf '%s\n' "$desktop" > "$prefix/tesmira-desktop"
  if [[ $restart -eq 1 ]]; then
    t0=$(wine_session_now)
    wine_session_server_stop
    wine_session_server_start || return 1
    echo "$session_name: restarted wineserver in $(wine_session_elapsed "$t0") s" >&2
  fi
}
