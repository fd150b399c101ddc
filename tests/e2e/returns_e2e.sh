#!/usr/bin/env bash
# The real program end to end: the administrator sells two copies of a book on
# the sale screen, returns one of them with a reason through 退货… on the grid's
# row of that sale, and opens 日统计明细 on today and the list of returns. The
# database then holds the sale unchanged, one return with its reason and the
# stock less one copy; the screenshots show the totals line and the list.
#
#   returns_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-return-dialog.png: the filled-in dialog,
# e2e-return-totals.png: 日销售 on today, e2e-return-list.png: 退货记录). The
# clicks are at the places the screens take on the script's own 1024×768
# display, as the screenshots show them.
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
sqlite3 "$work/Data.mdb" "
    INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 10000);
    INSERT INTO tblUnit (单位名称) VALUES ('一中');
    INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('zhang', '普通', '一中');
    INSERT INTO tblBookKind (书籍类别名称) VALUES ('novel');
    INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('novel', 'dream', 5, 125000);
    INSERT INTO tblStockMove (书籍ID, 变动数量, 变动后库存, 变动类型, 变动时间)
        VALUES (1, 5, 5, '入库', datetime('now', 'localtime'));"
e2e_start_display
e2e_start_program

click_at() {
    xdotool mousemove "$1" "$2" click 1
    wait_for_still_screen || fail "the screen did not settle after a click at $1,$2"
}

# Answers the message box on top (titled with the program's name) with Enter,
# which presses its default button (是 or 确定).
answer_message() {
    local box
    box=$(wait_for_box "$main") || fail "no message box: $1"
    focus "$box"
    shot "$2"
    xdotool key Return
    # The next box may open at once: wait for this one to go.
    local deadline=$(($(now_ms) + 10000))
    while e2e_boxes "$main" | grep -qx "$box"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the message box stayed: $1"
        sleep 0.05
    done
}

e2e_log_in_admin

# 基本操作(&A) > 图书信息出售(&S); the sale date starts at today.
e2e_menu a s
wait_for_still_screen || fail "the sale screen did not settle"
for entry in "86 zhang" "138 novel" "164 dream" "190 2"; do
    read -r y text <<<"$entry"
    click_at 260 "$y"
    xdotool type --delay 20 "$text"
    xdotool key Tab
    wait_for_still_screen || fail "the sale screen did not settle after $text"
done
click_at 229 250 # 售书
answer_message "确定结算这次交易?" e2e-return-sell.png
answer_message "交易成功！" e2e-return-sold.png
[ "$(e2e_sql "SELECT 书籍数量 FROM tblBook")" = 3 ] || fail "the sale did not take two copies"
sale=$(e2e_sql "SELECT * FROM tblBookSell")
echo "e2e: sold two copies of dream"

# The grid's row of the sale, then 退货….
click_at 200 302
click_at 402 250
dialog=$(wait_for_window '退货-2007 ') || fail "no return dialog"
focus "$dialog"
# The focus is in the quantity; Enter there presses 确定.
xdotool type --delay 20 1
xdotool key Tab
xdotool type --delay 20 "damaged cover"
xdotool key shift+Tab
shot e2e-return-dialog.png
xdotool key Return
answer_message "确定退回 1 本《dream》(…),退款 12.50 元?" e2e-return-confirm.png
answer_message "退货成功！" e2e-return-done.png
wait_until_gone '退货-2007 ' || fail "the return dialog stayed open"

[ "$(e2e_sql "SELECT 书籍数量 FROM tblBook")" = 4 ] || fail "the return did not put one copy back"
[ "$(e2e_sql "SELECT * FROM tblBookSell")" = "$sale" ] || fail "the return changed the sale row"
row=$(e2e_sql "SELECT 销售ID, 退货数量, 退款金额, 退货原因, 作废, CurrentUser FROM tblBookReturn")
[ "$row" = "1|1|125000|damaged cover|0|admin" ] || fail "the return is stored as '$row'"
echo "e2e: returned one copy with its reason; the stock is 4"

# 日统计明细, then 本日销售: the totals line shows sold, returned and net.
click_at 50 240
click_at 153 64
shot e2e-return-totals.png
# 销售管理 > 退货记录.
click_at 414 8
click_at 440 75
shot e2e-return-list.png
echo "e2e: 日销售 on today and 退货记录 shown (e2e-return-totals.png, e2e-return-list.png)"

focus "$main"
e2e_system_menu_ends x 退出系统
