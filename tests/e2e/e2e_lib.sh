# What the end-to-end scripts share: a fresh program folder with a new
# database, the program's own Xvfb server (and Openbox where a script asks),
# waiting for windows and message boxes, the administrator's login, the menus
# and the keyboard, the database's rows, screenshots. Sourced by each script
# after it set program, tool and out.
#
# e2e_start_display starts Xvfb; e2e_start_program starts the program in the
# program folder $work. Every process they start, and every copy of the
# program that e2e_track adds, is ended on every way out.

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomar-e2e.XXXXXX")
xvfb_pid=
app_pid=
tracked_pids=()

e2e_cleanup() {
    local status=$?
    set +e
    local pid
    for pid in "${tracked_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ "$status" -ne 0 ] && [ -f "$work/vellomar.log" ]; then
        echo "--- program output ---"
        cat "$work/vellomar.log"
    fi
    rm -rf "$work"
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "e2e: FAIL: $*" >&2
    exit 1
}

now_ms() {
    date +%s%3N
}

# Waits until a visible window's name matches the pattern exactly; prints its ids.
wait_for_window() {
    local pattern=$1 count=${2:-1} deadline=$(($(now_ms) + 20000)) ids
    while [ "$(now_ms)" -lt "$deadline" ]; do
        ids=$(xdotool search --onlyvisible --name "^${pattern}\$" 2>/dev/null || true)
        if [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -ge "$count" ]; then
            echo "$ids"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

window_count() {
    local ids
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -z "$ids" ] && echo 0 || wc -l <<<"$ids"
}

# Waits until no visible window's name matches the pattern, or no more than
# the given number of them.
wait_until_gone() {
    local most=${2:-0} deadline=$(($(now_ms) + 10000))
    while [ "$(window_count "$1")" -gt "$most" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The message boxes: windows titled 'Vellomar-2007 ' other than the given one,
# the login window or the main window, whose caption a loaded screen stamps
# the same way.
e2e_boxes() {
    xdotool search --onlyvisible --name '^Vellomar-2007 $' 2>/dev/null | grep -vx "$1" || true
}

# Waits for a message box in front of the given window; prints its id.
wait_for_box() {
    local deadline=$(($(now_ms) + 20000)) ids
    while [ "$(now_ms)" -lt "$deadline" ]; do
        ids=$(e2e_boxes "$1")
        [ -n "$ids" ] && { head -n1 <<<"$ids"; return 0; }
        sleep 0.05
    done
    return 1
}

# Waits until no message box is in front of the given window.
wait_for_no_box() {
    local deadline=$(($(now_ms) + 10000))
    while [ -n "$(e2e_boxes "$1")" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Waits until the process ends; it need not be a child of this shell.
wait_for_exit() {
    local deadline=$(($(now_ms) + 10000))
    while kill -0 "$1" 2>/dev/null; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The ids of the program's visible popup windows (a menu of the menu bar):
# the windows it maps past the window manager.
e2e_menus() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^vellomar$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && echo "$id"
    done
    return 0
}

# Waits until one of the program's menus is open.
wait_for_menu() {
    local deadline=$(($(now_ms) + 10000))
    until [ -n "$(e2e_menus)" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# A checksum of what the screen shows now.
screen_sum() {
    import -window root rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# Waits until the screen holds still: two looks in a row alike.
wait_for_still_screen() {
    local deadline=$(($(now_ms) + 10000)) last now
    last=$(screen_sum)
    while :; do
        sleep 0.1
        now=$(screen_sum)
        [ "$now" = "$last" ] && return 0
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        last=$now
    done
}

# Waits until the screen differs from the checksum before (taken with
# screen_sum before a key that opens or changes a window), then holds still.
wait_for_screen_change() {
    local before=$1 deadline=$(($(now_ms) + 10000))
    while [ "$(screen_sum)" = "$before" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
    wait_for_still_screen
}

# Gives the keyboard to a window; there is no window manager to do it.
focus() {
    xdotool mousemove --window "$1" 5 5
    timeout 5 xdotool windowfocus --sync "$1" || fail "cannot focus window $1"
}

# A screenshot once the program has painted what it shows.
shot() {
    wait_for_still_screen || fail "the screen did not settle for $1"
    import -window root "$out/$1"
}

# Rows of the program folder's database, cells joined by '|'; nothing when the
# query fails.
e2e_sql() {
    # The program may be writing: wait for it as another copy would.
    sqlite3 -cmd '.timeout 10000' -separator '|' "$work/Data.mdb" "$1" 2>/dev/null || true
}

# Waits until a query gives the expected rows.
wait_for_rows() {
    local sql=$1 expected=$2 deadline=$(($(now_ms) + 10000))
    while [ "$(e2e_sql "$sql")" != "$expected" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# A menu of the main window by its letter (Alt+letter), then its item's keys.
e2e_menu() {
    xdotool key "alt+$1"
    wait_for_menu || fail "the menu of alt+$1 did not open"
    shift
    xdotool key "$@"
}

# The administrator logs in with the password and Enter in the password box
# (the name box holds admin); login and main get the two windows' ids.
e2e_log_in_admin() {
    login=$(wait_for_window 'Vellomar-2007 ') || fail "no login window"
    focus "$login"
    xdotool type --delay 20 "$password"
    xdotool key Return
    main=$(wait_for_window 'Vellomar') || fail "no main window after admin's login"
    focus "$main"
}

# A copy of the program started by the program itself (re-login), ended on
# the way out like the first one.
e2e_track() {
    tracked_pids+=("$1")
}

# The program folder: a copy of the program and a new database whose
# administrator admin has the password $password.
e2e_program_folder() {
    cp "$program" "$work/vellomar"
    password="e2e-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    printf '%s\n' "$password" | "$tool" init "$work/Data.mdb" --password-stdin >"$work/init.log" 2>&1 \
        || fail "vellomar-db init: $(cat "$work/init.log")"
}

e2e_start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    local _
    for _ in $(seq 200); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.05
    done
    [ -s "$work/display" ] || fail "Xvfb gave no display"
    export DISPLAY=":$(head -n1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
}

e2e_start_program() {
    (cd "$work" && exec ./vellomar) >"$work/vellomar.log" 2>&1 &
    app_pid=$!
}

# Starts Openbox on the display and waits until it manages windows.
e2e_start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    e2e_track $!
    local deadline=$(($(now_ms) + 10000))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Openbox did not start: $(cat "$work/openbox.log")"
        sleep 0.05
    done
}

# The colour of one pixel of the screen, as ImageMagick writes it.
pixel_at() {
    import -window root "$work/pixel.png"
    convert "$work/pixel.png" -crop "1x1+$1+$2" -format '%[pixel:p{0,0}]' info:
}

# 系统设置(&F), then the item of the given letter, which ends the program
# (x 退出系统, r 重新登陆); fails unless it ends with status 0. With a process id
# (a copy the program started, not a child of this shell, whose status cannot
# be read) it waits only for that copy's end.
e2e_system_menu_ends() {
    local pid=${3:-$app_pid}
    e2e_menu f "$1"
    wait_for_exit "$pid" || fail "the program did not end at $2"
    if [ -n "${3:-}" ]; then
        return 0
    fi
    local code=0
    wait "$app_pid" || code=$?
    app_pid=
    [ "$code" -eq 0 ] || fail "the program ended with status $code at $2"
}
