# shellcheck shell=bash disable=SC2154
# (x_session_name and x_session_dir come from scripts/lib/x-session.sh.)
# One Wine session on a private X server (scripts/lib/x-session.sh), the way
# the end-to-end tests and the benchmarks need it. Sourced after x-session.sh:
#
#   x_session_begin NAME WORKDIR
#   wine_session_start PREFIX KEEP [DPI]   # KEEP: 1 reuses a booted PREFIX
#   "$wine_cmd" prog.exe ...               # as many programs as wanted
#   wine_session_end                       # from the script's cleanup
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
#   costs over a second per program start).
# It exports DISPLAY, WINEPREFIX, WINEDEBUG (default -all), WINEDLLOVERRIDES
# and TESMIRA_WINE_DPI (the DPI asked for, if any). wine_session_end stops the
# wineserver and the X server it started, and nothing else.
# Environment: WINE (the loader, default `wine`).

wine_cmd=${WINE:-wine}
wine_session_server_pid=""

wine_session_now() { date +%s.%N; }
wine_session_elapsed() { awk -v a="$1" -v b="$(wine_session_now)" 'BEGIN { printf "%.1f", b - a }'; }

# The server in the foreground (-f) so that its PID is ours, in a session of its
# own so that a signal to our process group reaches it only through the trap;
# -p keeps it alive between the programs of the session.
wine_session_server_start() {
  setsid wineserver -f -p > "$x_session_dir/wineserver.log" 2>&1 &
  wine_session_server_pid=$!
  sleep 0.1
  if ! kill -0 "$wine_session_server_pid" 2> /dev/null; then
    cat "$x_session_dir/wineserver.log" >&2
    echo "$x_session_name: wineserver did not start (another one running in $WINEPREFIX?)" >&2
    wine_session_server_pid=""
    return 1
  fi
}

wine_session_server_stop() {
  wineserver -k 2> /dev/null || true
  wait "$wine_session_server_pid" 2> /dev/null || true
  wine_session_server_pid=""
}

wine_session_start() {
  local prefix=$1 keep=$2 dpi=${3:-} booted=0 t0 logpixels reg_file
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono/Gecko installer dialogs during wineboot, no menu entries or file
  # associations written into the user's desktop.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
  mkdir -p "$prefix"
  WINEPREFIX=$(cd "$prefix" && pwd)
  export WINEPREFIX
  prefix=$WINEPREFIX

  x_session_xvfb "${TESMIRA_SCREEN:-1280x1024x24}" || return 1

  [[ -f "$prefix/system.reg" && -f "$prefix/user.reg" ]] && booted=1
  if [[ $keep -eq 0 || $booted -eq 0 ]]; then
    # A leftover server of an earlier run in this prefix would keep the old files.
    wineserver -k 2> /dev/null || true
    rm -rf "$prefix"
    mkdir -p "$prefix"
    booted=0
  fi
  wine_session_server_start || return 1

  if [[ $booted -eq 0 ]]; then
    t0=$(wine_session_now)
    "$wine_cmd" wineboot -i > "$x_session_dir/boot.log" 2>&1 ||
      { cat "$x_session_dir/boot.log" >&2; return 1; }
    echo "$x_session_name: booted $prefix in $(wine_session_elapsed "$t0") s" >&2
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
  reg_file=$x_session_dir/session.reg
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1280x1024"' '' \
    '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=$logpixels" '' > "$reg_file"
  "$wine_cmd" reg import "Z:${reg_file//\//\\}" > "$x_session_dir/reg.log" 2>&1 ||
    { cat "$x_session_dir/reg.log" >&2; echo "$x_session_name: reg failed" >&2; return 1; }

  if [[ $booted -eq 0 ]]; then
    # wineboot started the desktop process before the settings above existed, and
    # it would stay a plain (window-manager-less) desktop for the whole server.
    t0=$(wine_session_now)
    wine_session_server_stop
    wine_session_server_start || return 1
    echo "$x_session_name: restarted wineserver in $(wine_session_elapsed "$t0") s" >&2
  fi
}

wine_session_end() {
  if [[ -n "$wine_session_server_pid" ]]; then
    # -k only reaches the wineserver of this WINEPREFIX, which is ours.
    wineserver -k 2> /dev/null
    for _ in $(seq 50); do kill -0 "$wine_session_server_pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$wine_session_server_pid" 2> /dev/null
    wait "$wine_session_server_pid" 2> /dev/null
    wine_session_server_pid=""
  fi
  x_session_end
}
