#!/usr/bin/env bash
# The real program end to end: a fresh program folder with a new database, the
# program under its own Xvfb server, driven with xdotool through a wrong and a
# right login to the main window, then ended through its menu.
#
#   login_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots of the login window, the counted message and the main window go
# to OUTPUT_FOLDER (e2e-login.png, e2e-message.png, e2e-main.png). Every process
# the script starts is ended on every way out.
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
e2e_start_display

started=$(now_ms)
e2e_start_program

login=$(wait_for_window 'Vellomar-2007 ') || fail "no login window"
login_shown=$(now_ms)
echo "e2e: login window $((login_shown - started)) ms after the start"
focus "$login"
shot e2e-login.png

# A wrong password, and Enter in the password box.
xdotool type --delay 20 "wrong-$password"
xdotool key Return
message=$(wait_for_box "$login") || fail "no message box of its own after a wrong password"
echo "e2e: a message box titled 'Vellomar-2007 ' followed the wrong password"
shot e2e-message.png
focus "$message"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after one wrong password"
[ "$(window_count 'Vellomar')" -eq 0 ] || fail "a main window after a wrong password"

# The password box holds the wrong text, selected: typing replaces it. Then a
# click on 登录 (1800, 840 twips, 735 × 255: its middle is at 144, 64 pixels).
focus "$login"
xdotool type --delay 20 "$password"
xdotool mousemove --window "$login" 144 64
pressed=$(now_ms)
xdotool click 1
main=$(wait_for_window 'Vellomar') || fail "no main window after the right password"
main_shown=$(now_ms)
echo "e2e: main window $((main_shown - pressed)) ms after pressing 登录"
[ "$(window_count 'Vellomar-2007 ')" -eq 0 ] || fail "the login window is still open"

settings=$(tr -d '\r' <"$work/UserDefault.ini" 2>/dev/null || true)
grep -qx '\[UserDefault\]' <<<"$settings" || fail "UserDefault.ini has no [UserDefault] section: $settings"
grep -qx 'UserName=admin' <<<"$settings" || fail "UserDefault.ini: $settings"
echo "e2e: UserDefault.ini holds UserName=admin"
focus "$main"
shot e2e-main.png

e2e_system_menu_ends x 退出系统
echo "e2e: the program ended through 系统设置 > 退出系统 with status 0"
