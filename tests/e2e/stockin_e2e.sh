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

e2e_log_in_admin

# Ctrl+E: 书籍入库, the focus in the category combo; Add; a new category name
# and Tab, which asks whether to add it.
xdotool key ctrl+e
wait_for_still_screen || fail "书籍入库 did not settle"
xdotool key alt+a
xdotool type --delay 20 "Poetry"
xdotool key Tab
box=$(wait_for_box "$main") || fail "no question for the unknown category"
focus "$box"
shot e2e-stockin-question.png
xdotool key Return
wait_for_no_box "$main" || fail "the question did not close"
echo "e2e: the unknown category was asked about, and Yes given"

# The category editor is in front with the name in its box: Add, Update.
focus "$main"
shot e2e-stockin-kind.png
xdotool key alt+a
xdotool key alt+u
wait_for_rows "SELECT 书籍类别名称 FROM tblBookKind" "Poetry" ||
    fail "the category editor did not save Poetry: $(e2e_sql 'SELECT * FROM tblBookKind')"
echo "e2e: the category editor came up with Poetry and saved it"

# Back in 书籍入库, still adding: Tab from the combo went on to the title box,
# the box after it (新增 comes after the boxes).
xdotool key ctrl+e
wait_for_still_screen || fail "书籍入库 did not settle"
xdotool key shift+Tab
xdotool type --delay 20 "Poetry"
xdotool key Tab
xdotool type --delay 20 "Verse"
xdotool key Tab
xdotool type --delay 20 "3"
xdotool key Tab
xdotool type --delay 20 "12.5"
xdotool key alt+u
wait_for_rows "SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价 FROM tblBook" "Poetry|Verse|3|125000" ||
    fail "tblBook holds: $(e2e_sql 'SELECT * FROM tblBook')"
[ -z "$(e2e_boxes "$main")" ] || fail "a message box after the save"
shot e2e-stockin.png
[ "$(e2e_sql 'SELECT 书籍类别名称 FROM tblBookKind')" = "Poetry" ] ||
    fail "tblBookKind holds: $(e2e_sql 'SELECT * FROM tblBookKind')"
echo "e2e: tblBookKind holds exactly Poetry and tblBook exactly Poetry|Verse|3|12.5"

e2e_system_menu_ends x 退出系统
