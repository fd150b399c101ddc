#!/usr/bin/env bash
# The real program end to end, keyboard only: Ctrl+E opens 书籍入库; a category
# typed there that does not exist, Yes to the question, and the category editor
# comes up with that name; Add and Update there; back in 书籍入库 (Ctrl+E) the
# category can be chosen, and a book with its quantity and price is saved. The
# database then holds exactly that category and that book.
#
#   stockin_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-stockin-question.png: the question,
# e2e-stockin-kind.png: the category editor with the handed-over name,
# e2e-stockin.png: the saved book).
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
e2e_start_display
e2e_start_program

table() {
    sqlite3 -separator '|' "$work/Data.mdb" "$1" 2>/dev/null || true
}

# Waits until a query gives the expected rows.
wait_for_rows() {
    local sql=$1 expected=$2 deadline=$(($(now_ms) + 10000))
    while [ "$(table "$sql")" != "$expected" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Message boxes are titled 'Vellomar-2007 ', as the main window is once a
# screen has opened in it: a box is such a window other than the main one.
boxes() {
    xdotool search --onlyvisible --name '^Vellomar-2007 $' 2>/dev/null | grep -vx "$main" || true
}

wait_for_box() {
    local deadline=$(($(now_ms) + 10000)) ids
    while [ "$(now_ms)" -lt "$deadline" ]; do
        ids=$(boxes)
        [ -n "$ids" ] && { head -n1 <<<"$ids"; return 0; }
        sleep 0.05
    done
    return 1
}

wait_for_no_box() {
    local deadline=$(($(now_ms) + 10000))
    while [ -n "$(boxes)" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

login=$(wait_for_window 'Vellomar-2007 ') || fail "no login window"
focus "$login"
xdotool type --delay 20 "$password"
xdotool key Return
main=$(wait_for_window 'Vellomar') || fail "no main window"
focus "$main"

# Ctrl+E: 书籍入库, the focus in the category combo; Add; a new category name
# and Tab, which asks whether to add it.
xdotool key ctrl+e
sleep 0.5
xdotool key alt+a
sleep 0.2
xdotool type --delay 20 "Poetry"
xdotool key Tab
box=$(wait_for_box) || fail "no question for the unknown category"
focus "$box"
shot e2e-stockin-question.png
xdotool key Return
wait_for_no_box || fail "the question did not close"
echo "e2e: the unknown category was asked about, and Yes given"

# The category editor is in front with the name in its box: Add, Update.
focus "$main"
sleep 0.5
shot e2e-stockin-kind.png
xdotool key alt+a
sleep 0.2
xdotool key alt+u
wait_for_rows "SELECT 书籍类别名称 FROM tblBookKind" "Poetry" ||
    fail "the category editor did not save Poetry: $(table 'SELECT * FROM tblBookKind')"
echo "e2e: the category editor came up with Poetry and saved it"

# Back in 书籍入库, still adding: the focus is on 新增, right of the combo.
xdotool key ctrl+e
sleep 0.5
xdotool key shift+Tab
xdotool type --delay 20 "Poetry"
xdotool key Tab Tab
xdotool type --delay 20 "Verse"
xdotool key Tab
xdotool type --delay 20 "3"
xdotool key Tab
xdotool type --delay 20 "12.5"
xdotool key alt+u
wait_for_rows "SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价 FROM tblBook" "Poetry|Verse|3|125000" ||
    fail "tblBook holds: $(table 'SELECT * FROM tblBook')"
[ -z "$(boxes)" ] || fail "a message box after the save"
shot e2e-stockin.png
[ "$(table 'SELECT 书籍类别名称 FROM tblBookKind')" = "Poetry" ] ||
    fail "tblBookKind holds: $(table 'SELECT * FROM tblBookKind')"
echo "e2e: tblBookKind holds exactly Poetry and tblBook exactly Poetry|Verse|3|12.5"

# 系统设置(&F) > 退出系统(&X).
xdotool key alt+f
sleep 0.3
xdotool key x
wait_for_exit "$app_pid" || fail "the program did not end after 退出系统"
