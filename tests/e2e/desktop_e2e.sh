#!/usr/bin/env bash
# The real program under a window manager (Openbox), as a new user meets it:
# the frame hints of the login window and of the message boxes; another copy
# holding the file at the first login (told with 重试 and 取消; 重试 logs in once
# it is free) and while a category is added, where the windows keep painting
# and the wait ends after a few seconds with one message and no failed login; the main window restored from maximised with its whole
# frame on the screen, and maximised again, by double clicks on its title bar.
#
#   desktop_e2e.sh VELLOMAR VELLOMAR_DB DBHELPER OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-desktop-*.png).
set -euo pipefail

program=$1
tool=$2
helper=$3
out=$4

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
e2e_start_display
e2e_start_window_manager

# The Motif hints: which parts are given, the functions (move only), the
# decorations (border and title only).
fixed_frame='0x3, 0x4, 0xa, 0x0, 0x0'
hints_of() {
    xprop -id "$1" _MOTIF_WM_HINTS | sed 's/^[^=]*= //'
}

# Another copy of the program holding the file: hold keeps other writers out,
# hold-all readers too. Its id lands in holder_pid; release_holder lets go.
hold_file() {
    coproc HOLDER { exec "$helper" "$work/Data.mdb" "$1"; }
    holder_pid=$HOLDER_PID
    e2e_track "$holder_pid"
    local said
    read -r -t 20 -u "${HOLDER[0]}" said || fail "the holding copy did not start"
    [ "$said" = locked ] || fail "the holding copy: $said"
}
release_holder() {
    echo >&"${HOLDER[1]}"
    wait_for_exit "$holder_pid" || fail "the holding copy did not let go"
}

# Whether the program paints while it waits: part of a window is hidden and
# shown again, and the X server leaves other pixels there until the program
# paints that part anew. The login window stays on top of every other, so it
# goes off the screen and comes back; other windows get covered by another
# program's window for a moment.
absolute_place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                             /Width/ {w = $NF} /Height/ {h = $NF} END {print x, y, w, h}'
}
hide_by_moving() {
    local x y w h deadline=$(($(now_ms) + 10000))
    read -r x y w h < <(absolute_place "$1")
    xdotool windowmove "$1" -2000 "$y"
    # Until the window has left its place.
    while [ "$(absolute_place "$1" | cut -d' ' -f1)" = "$x" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the window did not move away"
        sleep 0.05
    done
    xdotool windowmove "$1" "$x" "$y"
}
hide_by_covering() {
    local x y w h shown
    read -r x y w h < <(absolute_place "$1")
    shown=$(pixel_at "$((x + 8))" "$((y + h - 6))")
    convert -size "${w}x${h}" xc:'#ff00ff' "$work/cover.png"
    display -title cover "$work/cover.png" &
    local cover=$!
    e2e_track "$cover"
    local id
    id=$(wait_for_window cover) || fail "no covering window"
    xdotool windowmove "$id" "$x" "$y"
    # Until the cover is on the screen where the check looks.
    local deadline=$(($(now_ms) + 10000))
    while [ "$(pixel_at "$((x + 8))" "$((y + h - 6))")" = "$shown" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the covering window did not show"
        sleep 0.05
    done
    kill "$cover"
    wait "$cover" 2>/dev/null || true
}
check_repaints() {
    local window=$1 how=$2 what=$3 x y w h
    read -r x y w h < <(absolute_place "$window")
    x=$((x + 8))
    y=$((y + h - 6))
    local before
    before=$(pixel_at "$x" "$y")
    "$how" "$window"
    # Painted again while the program still waits for the file (3 s).
    local now deadline=$(($(now_ms) + 1500))
    now=$(pixel_at "$x" "$y")
    while [ "$now" != "$before" ] && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.05
        now=$(pixel_at "$x" "$y")
    done
    [ "$now" = "$before" ] || fail "$what: the window was not painted again while it waited ($now)"
    echo "e2e: $what: painted again while waiting"
}

e2e_start_program
login=$(wait_for_window 'Vellomar-2007 ') || fail "no login window"
[ "$(hints_of "$login")" = "$fixed_frame" ] || fail "login window frame hints: $(hints_of "$login")"
echo "e2e: the login window asks for a fixed border without buttons ($fixed_frame)"
focus "$login"
shot e2e-desktop-login.png

# The right password while another copy writes to the file.
hold_file hold-all
xdotool type --delay 20 "$password"
pressed=$(now_ms)
xdotool key Return
check_repaints "$login" hide_by_moving "login"
[ $(($(now_ms) - pressed)) -lt 2900 ] || fail "the check came too late to fall into the wait"
message=$(wait_for_box "$login") || fail "no message while the file was held"
waited=$(($(now_ms) - pressed))
echo "e2e: the held file was told after $waited ms"
[ "$waited" -lt 4500 ] || fail "the login waited $waited ms for the held file"
[ "$(hints_of "$message")" = "$fixed_frame" ] || fail "message box frame hints: $(hints_of "$message")"
shot e2e-desktop-held.png
echo "e2e: the held file is told with 重试 and 取消"

# The other copy lets go; Enter is 重试, the box's default: it logs in, with
# no failed login counted and no question for another place.
release_holder
focus "$message"
xdotool key Return
main=$(wait_for_window 'Vellomar') || fail "no main window after 重试 on the free file"
xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED_VERT || fail "the main window is not maximised"

# Restored by a double click on the title bar: the whole frame is on the screen.
# Waits until the main window's maximised state is as asked (yes or no).
wait_for_maximised() {
    local deadline=$(($(now_ms) + 10000)) state
    while :; do
        state=no
        xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED_VERT && state=yes
        [ "$state" = "$1" ] && return 0
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
title_click() {
    xdotool mousemove 500 8
    xdotool click --repeat 2 --delay 80 1
}
title_click
wait_for_maximised no || fail "a double click did not restore the main window"
wait_for_still_screen || fail "the restored main window did not settle"
# The window manager's frame and place may come late on a busy machine, and
# the program fits the window as they come: the frame's top must reach the
# screen within a few seconds and stay there.
frame_top() {
    local top_extent client_top
    top_extent=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/^[^=]*= //' | cut -d, -f3 | tr -d ' ')
    client_top=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
    echo $((client_top - top_extent))
}
deadline=$(($(now_ms) + 5000))
while [ "$(frame_top)" -lt 0 ] && [ "$(now_ms)" -lt "$deadline" ]; do
    sleep 0.1
done
wait_for_still_screen || fail "the restored main window did not settle"
[ "$(frame_top)" -ge 0 ] ||
    fail "the restored main window's title bar starts at $(frame_top), above the screen"
echo "e2e: restored, the main window's frame starts at y $(frame_top)"
shot e2e-desktop-restored.png
title_click
wait_for_maximised yes || fail "a double click did not maximise it again"
echo "e2e: maximised again by a double click"

# 基本操作 → 图书类别录入, 添加, a name, and 更新 while another copy writes.
focus "$main"
e2e_menu a Up Return
wait_for_still_screen || fail "the category editor did not settle"
xdotool key alt+a
xdotool type --delay 20 "e2e-kind"
hold_file hold
pressed=$(now_ms)
xdotool key alt+u
check_repaints "$main" hide_by_covering "adding a category"
# The main window's caption carries the year tag now, as the message does.
message=$(wait_for_box "$main") || fail "no message while the file was held"
waited=$(($(now_ms) - pressed))
echo "e2e: the held file was told after $waited ms"
[ "$waited" -lt 4500 ] || fail "the save waited $waited ms for the held file"
shot e2e-desktop-save-held.png
focus "$message"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"
release_holder

# The typed name is still there: 更新 again saves it.
focus "$main"
xdotool key alt+u
wait_for_rows "SELECT 书籍类别名称 FROM tblBookKind" "e2e-kind" ||
    fail "tblBookKind holds: $(e2e_sql 'SELECT 书籍类别名称 FROM tblBookKind')"
wait_for_still_screen || fail "the category editor did not settle after the save"
[ "$(window_count 'Vellomar-2007 ')" -eq 1 ] || fail "a message after the file was free again"
echo "e2e: the typed name was kept and saved once the file was free"

e2e_system_menu_ends x 退出系统
echo "e2e: the program ended through 系统设置 > 退出系统"
