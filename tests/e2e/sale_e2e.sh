#!/usr/bin/env bash
# The real program end to end with the demo shop, keyboard only: 基本操作 >
# 图书信息出售 opens 售书; a member, a category and a book are chosen from their
# lists with the arrow keys, a quantity typed, 售书 pressed and the question
# answered Yes; "交易成功！" follows. The database then holds the sale with the
# amount exactly, the tally row with the member's group, and the stock reduced.
#
#   sale_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER [SERVER_STATE]
#
# Screenshots go to OUTPUT_FOLDER (e2e-sale-before.png: the filled-in screen,
# e2e-sale-after.png: the new sale at the top of the grid). With SERVER_STATE
# (the folder of tests/support/pgcluster.sh) the demo shop is copied to a new
# database on that server, the settings name it in DataBaseServer and the file
# is removed; the screenshots are then e2e-server-sale-*.png, and after the
# sale 日统计明细 shows today's sales (e2e-server-sale-period.png).
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
"$tool" demo "$work/Data.mdb" >"$work/demo.log" 2>&1 || fail "vellomar-db demo: $(cat "$work/demo.log")"
prefix=e2e-sale
server=
if [ -n "${4:-}" ]; then
    prefix=e2e-server-sale
    base=$(cat "$4/conninfo") || fail "no test server in $4"
    name="e2e_sale_$$"
    psql "$base" -qAtc "CREATE DATABASE $name" >/dev/null || fail "cannot make a database on the server"
    server="$base dbname=$name"
    cleanup_server() { psql "$base" -qAtc "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1 || true; }
    "$tool" copy "$work/Data.mdb" "$server" >"$work/copy.log" 2>&1 || fail "vellomar-db copy: $(cat "$work/copy.log")"
    rm "$work/Data.mdb"
    printf '[UserDefault]\r\nDataBaseServer=%s\r\n' "$server" >"$work/UserDefault.ini"
fi
e2e_start_display
e2e_start_program

db() {
    if [ -n "$server" ]; then
        psql "$server" -qAt -F '|' -c "$1"
    else
        sqlite3 -separator '|' "$work/Data.mdb" "$1"
    fi
}

# How many Down presses choose text in a list filled by query: the program
# runs the same statement, so the entries come in the same order.
downs_to() {
    local n
    n=$(db "$1" | grep -nxF "$2" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "'$2' is not in the list of: $1"
    echo "$n"
}

press_down() {
    local _
    for _ in $(seq "$1"); do
        xdotool key Down
    done
}

member=王磊   # 金卡会员, rate 0.85, group 东城区少年宫
kind=小说
book=红楼梦   # 59.8 a copy
stock=$(db "SELECT 书籍数量 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$book'")
sales=$(db "SELECT count(*) FROM tblBookSell")
member_downs=$(downs_to "Select 会员名称 from tblMember" "$member")
kind_downs=$(downs_to "Select 书籍类别名称 from tblBookKind" "$kind")
book_downs=$(downs_to "Select 书籍名称 from tblBook Where 书籍类别 = '$kind'" "$book")

e2e_log_in_admin

# 基本操作(&A) > 图书信息出售(&S). The screen opens with the focus in the member list.
e2e_menu a s
wait_for_still_screen || fail "the sale screen did not settle"
press_down "$member_downs"
# Past the date picker to the category, then the book.
xdotool key Tab Tab
press_down "$kind_downs"
xdotool key Tab
press_down "$book_downs"
xdotool key Tab
xdotool type --delay 20 2
# Past the amount and the note to 售书.
xdotool key Tab Tab Tab
shot "$prefix-before.png"
xdotool key space

question=$(wait_for_box "$main") || fail "no question after 售书"
focus "$question"
xdotool key Return
deadline=$(($(now_ms) + 10000))
while [ "$(db "SELECT count(*) FROM tblBookSell")" -eq "$sales" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "no sale was recorded"
    sleep 0.05
done
done_box=$(wait_for_box "$main") || fail "no message after the sale"
shot "$prefix-after.png"
focus "$done_box"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"
echo "e2e: 售书 recorded a sale and answered with a message box"

# 2 × round4(59.8 × 0.85) = 101.66, in ten-thousandths.
row=$(db "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格, 卖书时间, CurrentUser FROM tblBookSell ORDER BY ID DESC LIMIT 1")
today=$(date +%Y-%m-%d)
# Today, at the time of day of the sale.
[[ "$row" =~ ^"$member|$kind|$book|2|1016600|$today "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"|admin"$ ]] ||
    fail "the sale is stored as '$row'"
if [ -n "$server" ]; then
    tally=$(db "SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount ORDER BY ctid DESC LIMIT 1")
else
    tally=$(db "SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount ORDER BY rowid DESC LIMIT 1")
fi
[ "$tally" = "$member|$kind|东城区少年宫" ] || fail "the tally row is '$tally'"
[ "$(db "SELECT count(*) FROM tblSellCount")" -eq $((sales + 1)) ] || fail "not one tally row for the sale"
left=$(db "SELECT 书籍数量 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$book'")
[ "$left" -eq $((stock - 2)) ] || fail "the stock is $left, not $((stock - 2))"
echo "e2e: tblBookSell holds $row; the stock went from $stock to $left"

if [ -n "$server" ]; then
    # 日统计明细, then 本日销售: today's sales from the server, the new one among them.
    focus "$main"
    xdotool mousemove 50 240 click 1
    wait_for_still_screen || fail "日统计明细 did not settle"
    xdotool mousemove 153 64 click 1
    wait_for_still_screen || fail "本日销售 did not settle"
    shot "$prefix-period.png"
    grep -q "数据库" "$work/vellomar.log" && fail "the program told of a database problem: $(cat "$work/vellomar.log")"
    cleanup_server
    echo "e2e: on the server the sale was recorded and 日统计明细 shows today's sales ($prefix-period.png)"
fi
