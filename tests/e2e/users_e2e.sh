#!/usr/bin/env bash
# The real program end to end, keyboard only: the administrator opens 用户管理,
# adds an ordinary user with two permission boxes, logs in again as that user
# (重新登陆), and 用户管理 answers with the refusal's message box. The database then
# holds the user with its permission string and a password hash.
#
#   users_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-users.png: the filled-in window,
# e2e-users-saved.png: after the save, e2e-users-refused.png: the refusal).
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
e2e_start_display
e2e_start_program

clerk=clerk
clerk_password="c-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"

user_row() {
    e2e_sql "SELECT UserLevel, PurView, Password FROM tblUser WHERE UserName = '$clerk'"
}

e2e_log_in_admin

# 系统设置(&F) > 用户管理(&U). The window opens with the focus in 用户名.
e2e_menu f u
xdotool type --delay 20 "$clerk"
xdotool key Tab
# Enter moves on from both password boxes and from the level list.
xdotool type --delay 20 "$clerk_password"
xdotool key Return
xdotool type --delay 20 "$clerk_password"
xdotool key Return
xdotool type --delay 20 "2"
xdotool key Tab
# The level list starts with nothing chosen; Down picks its first entry, 普通用户.
xdotool key Down Return
# The boxes stand in the order 6, 5, 4, 1, 2: tick 基本信息查看 (1) and 基本信息新增,修改 (2).
xdotool key Tab Tab Tab space Tab space
# 新增, then 编辑 and 保存, which 新增 enabled.
xdotool key Tab space
shot e2e-users.png
xdotool key Tab Tab space

deadline=$(($(now_ms) + 10000))
while [ -z "$(user_row)" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the new user was not saved"
    [ "$(window_count 'Vellomar')" -le 1 ] || fail "a message box instead of the save"
    sleep 0.05
done
[ "$(window_count 'Vellomar-2007 ')" -eq 0 ] || fail "a message box after the save"
shot e2e-users-saved.png
echo "e2e: the administrator added $clerk through 用户管理"

# 系统设置(&F) > 重新登陆(&R): this copy ends and a new one starts at the splash.
e2e_system_menu_ends r 重新登陆
login=$(wait_for_window 'Vellomar-2007 ') || fail "no login window after 重新登陆"
app=$(xdotool getwindowpid "$login") || fail "the login window has no process id"
e2e_track "$app"
focus "$login"
# The name box holds admin; the focus is in the password box.
xdotool key shift+Tab
xdotool type --delay 20 "$clerk"
xdotool key Tab
xdotool type --delay 20 "$clerk_password"
xdotool key Return
main=$(wait_for_window 'Vellomar') || fail "no main window for $clerk"
focus "$main"
echo "e2e: $clerk logged in with the password the administrator gave"

e2e_menu f u
box=$(wait_for_window 'Vellomar-2007 ') || fail "no message at 用户管理 for $clerk"
focus "$box"
shot e2e-users-refused.png
# The one message of 用户管理 for an ordinary user is the refusal (its text
# shows in e2e-users-refused.png); no window opens behind it.
echo "e2e: 用户管理 answered $clerk with a message box titled 'Vellomar-2007 '"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' || fail "the message box did not close"

focus "$main"
e2e_system_menu_ends x 退出系统 "$app"

row=$(user_row)
IFS='|' read -r level purview hash <<<"$row"
[ "$level" = 2 ] || fail "$clerk has level '$level', not 2"
[ "$purview" = ';1;2' ] || fail "$clerk has the permission string '$purview', not ;1;2"
case "$hash" in
'$argon2id$'*) ;;
*) fail "$clerk's password is stored as '$hash', not as an Argon2id hash" ;;
esac
grep -qF "$clerk_password" "$work/Data.mdb" && fail "the password stands in the database file in clear"
echo "e2e: tblUser holds $clerk with level 2, ;1;2 and an Argon2id hash"
