#!/usr/bin/env bash
# The real program end to end under Openbox with the demo shop, keyboard only:
# on 售书 a member is chosen, two books are put into the basket with 加入, the
# cash handed over is typed into 实收金额 and the change shows; 售书 and Yes
# record the basket. The database then holds both sale lines and one receipt
# with their total, the amount handed over and the change.
#
#   basket_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER: e2e-basket.png (the basket of two lines
# with the total and the change), e2e-basket-after.png (the sale recorded).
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

db() {
    sqlite3 -cmd '.timeout 10000' -separator '|' "$work/Data.mdb" "$1"
}

# How many Down presses choose text in a list filled by query: the program
# runs the same statement, so the entries come in the same order.
downs_to() {
    local n
    n=$(db "$1" | grep -nxF "$2" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "'$2' is not in the list of: $1"
    echo "$n"
}

press() {
    local _
    for _ in $(seq "$2"); do
        xdotool key "$1"
    done
}

member=王磊   # 金卡会员, rate 0.85
kind=小说
book=围城   # 29.0 a copy
books="Select 书籍名称 from tblBook Where 书籍类别 = '$kind'"
second=$(db "$books" | sed -n "$(($(downs_to "$books" "$book") + 1))p")
[ -n "$second" ] || fail "no second book of $kind"
sales=$(db "SELECT count(*) FROM tblBookSell")

e2e_log_in_admin
e2e_menu a s
wait_for_still_screen || fail "the sale screen did not settle"
press Down "$(downs_to "Select 会员名称 from tblMember" "$member")"
xdotool key Tab Tab
press Down "$(downs_to "Select 书籍类别名称 from tblBookKind" "$kind")"
xdotool key Tab
press Down "$(downs_to "$books" "$book")"
xdotool key Tab
xdotool type --delay 20 2
# Past the amount, the note, 售书, 取消, 退货… and 补打小票 to 加入; it leaves
# the focus in the book list, where the next book is one Down further.
press Tab 7
xdotool key space
wait_for_still_screen || fail "加入 did not settle"
xdotool key Down Tab
xdotool type --delay 20 1
press Tab 7
xdotool key space
wait_for_still_screen || fail "the second 加入 did not settle"
# From the book list past the boxes, the buttons, the grid, the basket and
# the payment kind (现金) to 实收金额.
press Tab 12
xdotool type --delay 20 300
shot e2e-basket.png
# Back to 售书.
press shift+Tab 8
xdotool key space
question=$(wait_for_box "$main") || fail "no question after 售书"
focus "$question"
xdotool key Return
wait_for_rows "SELECT count(*) FROM tblBookSell" "$((sales + 2))" || fail "the basket was not recorded"
done_box=$(wait_for_box "$main") || fail "no message after the sale"
shot e2e-basket-after.png
focus "$done_box"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"

lines=$(db "SELECT 书籍名称 || '|' || 书籍数量 FROM tblBookSell ORDER BY ID DESC LIMIT 2")
[ "$lines" = "$second|1
$book|2" ] || fail "the sale lines are '$lines'"
# The receipt holds both lines, their total, the 300 handed over and the change.
receipt=$(db "SELECT r.合计金额 = (SELECT sum(s.收入价格) FROM tblReceiptLine l JOIN tblBookSell s ON s.ID = l.销售ID WHERE l.小票ID = r.ID), (SELECT count(*) FROM tblReceiptLine l WHERE l.小票ID = r.ID), r.付款方式, r.实收金额, r.找零金额 = 3000000 - r.合计金额 FROM tblReceipt r ORDER BY r.ID DESC LIMIT 1")
[ "$receipt" = "1|2|现金|3000000|1" ] || fail "the receipt is '$receipt'"
echo "e2e: a basket of $book × 2 and $second × 1 was recorded with one receipt paid in cash (e2e-basket.png)"
