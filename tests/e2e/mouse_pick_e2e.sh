#!/usr/bin/env bash
# Under Openbox, with the mouse: entries added in this session are picked in
# 售书 from the drop-down lists. With the demo shop, 图书类别录入 adds a category,
# 书籍入库 a book of it and 会员录入 a member (keyboard); then in 售书 the mouse
# opens the member's list by its arrow, moves over the new member and clicks
# it, and does the same for the category. The book is chosen with the keys,
# a quantity typed and the sale made: the database holds the sale with the
# new member, the new category and the member's rate in the amount.
#
#   mouse_pick_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-mouse-*.png).
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
"$tool" demo "$work/Data.mdb" >"$work/demo.log" 2>&1 || fail "vellomar-db demo: $(cat "$work/demo.log")"
e2e_start_display
e2e_start_window_manager
e2e_start_program

kind=e2e-kind
book=e2e-book
member=e2e-member
# 添加 in the editor in front, and the new row ready (the record bar says
# 添加记录) before a key is typed into it.
add_record() {
    local before
    before=$(screen_sum)
    xdotool key alt+a
    wait_for_screen_change "$before" || fail "添加 did not open a new row"
}

e2e_log_in_admin

# 售书 open from the start: coming back to it refills its lists.
xdotool mousemove 50 59 click 1
wait_for_still_screen || fail "the sale screen did not settle"

# 基本操作 > 图书类别录入: 添加, the name, 更新.
e2e_menu a Up Return
wait_for_still_screen || fail "the category editor did not settle"
add_record
xdotool type --delay 20 "$kind"
xdotool key alt+u
wait_for_rows "SELECT count(*) FROM tblBookKind WHERE 书籍类别名称 = '$kind'" 1 ||
    fail "the category was not saved: $(e2e_sql 'SELECT * FROM tblBookKind')"

# 书籍入库: a book of the new category, ten copies at 20.
focus "$main"
xdotool key ctrl+e
wait_for_still_screen || fail "书籍入库 did not settle"
add_record
xdotool key ctrl+a
xdotool type --delay 20 "$kind"
xdotool key Tab
xdotool type --delay 20 "$book"
xdotool key Tab
xdotool type --delay 20 10
xdotool key Tab
xdotool type --delay 20 20
xdotool key alt+u
wait_for_rows "SELECT 书籍数量, 书籍单价 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$book'" \
    "10|200000" || fail "the book was not saved: $(e2e_sql "SELECT * FROM tblBook WHERE 书籍类别 = '$kind'")"

# 会员录入: 添加, the name, the second level (a rate below 1) and the first
# group from their lists.
# By its button on the left: the open editors take Alt+E for 编辑.
focus "$main"
xdotool mousemove 50 139 click 1
wait_for_still_screen || fail "会员录入 did not settle"
add_record
xdotool type --delay 20 "$member"
xdotool key Tab Down Down Tab
xdotool key Down
xdotool key alt+u
wait_for_rows "SELECT count(*) FROM tblMember WHERE 会员名称 = '$member'" 1 ||
    fail "the member was not saved: $(e2e_sql 'SELECT * FROM tblMember')"
echo "e2e: added $(e2e_sql "SELECT 会员名称, 会员等级, 会员单位 FROM tblMember WHERE 会员名称 = '$member'")"
shot e2e-mouse-member.png

focus "$main"
xdotool mousemove 50 59 click 1
wait_for_still_screen || fail "the sale screen did not settle"

# Where the main window's inside starts on the screen; the sale screen fills it.
read -r main_x main_y < <(xwininfo -id "$main" |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')

# The mouse on the arrow of the combo at (x, y) in the main window, a click,
# the list's popup; then over the entry of the text (the list is the query's
# rows in their order) and a click on it. The popup closes. The last argument
# names the screenshot with the pointer over the entry (e2e-mouse-over-NAME.png).
pick_with_mouse() {
    local x=$1 y=$2 query=$3 text=$4 n count popup px py pw ph row_h
    n=$(e2e_sql "$query" | grep -nxF "$text" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "'$text' is not in the list of: $query"
    count=$(e2e_sql "$query" | wc -l)
    xdotool mousemove $((main_x + x)) $((main_y + y))
    xdotool click 1
    wait_for_menu || fail "the list of $text did not open"
    popup=$(e2e_menus | head -n1)
    read -r px py pw ph < <(xwininfo -id "$popup" | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width/ {w = $NF} /Height/ {h = $NF} END {print x, y, w, h}')
    # All entries are shown: fewer than the list's ten rows.
    [ "$count" -le 10 ] || fail "the list of $text holds $count entries, more than it shows"
    row_h=$(((ph - 2) / count))
    # Over another entry first, so that the move to this one is what marks it.
    local other=$((n == count ? 1 : count))
    xdotool mousemove $((px + pw / 3)) $((py + 1 + (other - 1) * row_h + row_h / 2))
    wait_for_still_screen || fail "the list of $text did not settle under the pointer"
    xdotool mousemove $((px + pw / 3)) $((py + 1 + (n - 1) * row_h + row_h / 2))
    wait_for_still_screen || fail "the list of $text did not settle under the pointer"
    shot "e2e-mouse-over-$5.png"
    xdotool click 1
    local deadline=$(($(now_ms) + 10000))
    until [ -z "$(e2e_menus)" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the list of $text did not close after the click"
        sleep 0.05
    done
}

sales=$(e2e_sql "SELECT count(*) FROM tblBookSell")
pick_with_mouse 341 85 "Select 会员名称 from tblMember" "$member" member
pick_with_mouse 341 137 "Select 书籍类别名称 from tblBookKind" "$kind" kind
shot e2e-mouse-picked.png
# The book with the keys, two copies, 售书.
xdotool key Tab Down Down Tab
xdotool type --delay 20 2
xdotool key Tab Tab Tab space
question=$(wait_for_box "$main") || fail "no question after 售书"
shot e2e-mouse-question.png
focus "$question"
xdotool key Return
deadline=$(($(now_ms) + 10000))
while [ "$(e2e_sql "SELECT count(*) FROM tblBookSell")" -eq "$sales" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "no sale was recorded (e2e-mouse-question.png)"
    sleep 0.05
done
done_box=$(wait_for_box "$main") || fail "no message after the sale"
focus "$done_box"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"

# 2 × 20 at the member's rate.
rate=$(e2e_sql "SELECT 等级打折率 FROM tblStep WHERE 等级名称 = (SELECT 会员等级 FROM tblMember WHERE 会员名称 = '$member')")
row=$(e2e_sql "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格 FROM tblBookSell ORDER BY ID DESC LIMIT 1")
[ "$row" = "$member|$kind|$book|2|$((2 * 200000 * rate / 10000))" ] ||
    fail "the sale is stored as '$row' (rate $rate)"
echo "e2e: the member and the category picked with the mouse were sold to: $row"

focus "$main"
e2e_system_menu_ends x 退出系统
