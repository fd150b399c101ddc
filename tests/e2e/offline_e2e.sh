#!/usr/bin/env bash
# The real program end to end under Openbox as a counter of a shop on a
# PostgreSQL server of the script's own, keyboard only: a sale while the
# server answers; the server stopped at once as a crash would (pg_ctl stop -m
# immediate); three sales offline, kept in the outbox; the program killed
# (kill -9) while offline and started again, which starts offline on its local
# copy and logs in from it; a basket of two books offline; then the server
# started again. Within 30 seconds (catch_up) every sale is on the server
# exactly once: its sale rows with their amounts, tally rows, stock movements
# (the ledger's invariant, vellomar-db check) and receipts, and the outbox is
# empty; every receipt was printed (to PDF), those sold offline with their
# mark.
#
#   offline_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER: e2e-offline-sale.png (a sale offline),
# e2e-offline-restart.png (the main window started again offline),
# e2e-offline-basket.png (the basket offline), e2e-offline-back.png (the
# counter back on the server).
set -euo pipefail

program=$1
tool=$2
out=$3
support="$(cd "$(dirname "$0")/../support" && pwd)"
catch_up=30

source "$(dirname "$0")/e2e_lib.sh"

# The server is the script's own: it is stopped and started again.
pg_state="$work/pg"
offline_cleanup() {
    local status=$?
    "$support/pgcluster.sh" stop "$pg_state" >/dev/null 2>&1 || true
    (exit "$status")
    e2e_cleanup
}
trap offline_cleanup EXIT
"$support/pgcluster.sh" start "$pg_state" || fail "cannot start a PostgreSQL cluster"
base=$(cat "$pg_state/conninfo")
server="$base dbname=shop"
psql "$base" -qAtc "CREATE DATABASE shop" >/dev/null || fail "cannot make a database on the server"

e2e_program_folder
"$tool" demo "$work/Data.mdb" >"$work/demo.log" 2>&1 || fail "vellomar-db demo: $(cat "$work/demo.log")"
"$tool" copy "$work/Data.mdb" "$server" >"$work/copy.log" 2>&1 || fail "vellomar-db copy: $(cat "$work/copy.log")"
rm "$work/Data.mdb"
# A server that does not answer is given up after a second, and the counter
# looks at it every second; receipts go to PDF files in the exports folder,
# under a home of the test's own.
printf '[UserDefault]\r\nDataBaseServer=%s\r\nServerTimeout=1\r\nServerCheck=1\r\nReceiptPdf=1\r\n' \
    "$server" >"$work/UserDefault.ini"
export HOME="$work/home"
mkdir -p "$HOME"

on_server() {
    psql "$server" -qAt -F '|' -c "$1"
}
on_copy() {
    sqlite3 -cmd '.timeout 10000' -separator '|' "$work/LocalCopy.db" "$1"
}
# The baskets waiting in the outbox; 0 when there is no outbox.
waiting() {
    if [ -f "$work/Outbox.db" ]; then
        sqlite3 -cmd '.timeout 10000' "$work/Outbox.db" "SELECT count(*) FROM tblOutbox WHERE 搁置原因 IS NULL"
    else
        echo 0
    fi
}
# Waits until the condition (a command line, run again at each look) holds.
wait_for() {
    local what=$1 seconds=$2 condition=$3 deadline
    deadline=$(($(now_ms) + seconds * 1000))
    until eval "$condition"; do
        if [ "$(now_ms)" -ge "$deadline" ]; then
            import -window root "$out/e2e-offline-failed.png" 2>/dev/null || true
            fail "$what: not within $seconds s (the screen: e2e-offline-failed.png)"
        fi
        sleep 0.1
    done
}

press() {
    local _
    for _ in $(seq "$2"); do
        xdotool key "$1"
    done
}
# How many Down presses choose text in a list filled by query, read where
# the program reads it now (the server, or the local copy while offline).
downs_to() {
    local n
    n=$("$1" "$2" | grep -nxF "$3" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "'$3' is not in the list of: $2"
    echo "$n"
}

member=王磊   # 金卡会员, rate 0.85, group 东城区少年宫
kind=小说
book=红楼梦   # 59.8 a copy: the sales
first=围城    # 29.0 a copy: the basket, with the book after it in the list
books="Select 书籍名称 from tblBook Where 书籍类别 = '$kind'"

# 售书 opened, the member, category and book chosen from the lists as they
# stand in source (on_server or on_copy), the quantity typed; the focus is
# left in the quantity box.
open_sale() {
    local source=$1 title=$2 quantity=$3
    e2e_menu a s
    wait_for_still_screen || fail "the sale screen did not settle"
    press Down "$(downs_to "$source" "Select 会员名称 from tblMember" "$member")"
    xdotool key Tab Tab
    press Down "$(downs_to "$source" "Select 书籍类别名称 from tblBookKind" "$kind")"
    xdotool key Tab
    press Down "$(downs_to "$source" "$books" "$title")"
    xdotool key Tab
    xdotool type --delay 20 "$quantity"
}

# From the quantity box to 售书, Yes to the question, and the message that
# follows closed; shot names a screenshot of it.
sell_from_quantity() {
    local shot_name=${1:-}
    xdotool key Tab Tab Tab space
    local question done_box
    question=$(wait_for_box "$main") || fail "no question after 售书"
    focus "$question"
    xdotool key Return
    wait_for_no_box "$main" || true
    done_box=$(wait_for_box "$main") || fail "no message after the sale"
    [ -n "$shot_name" ] && shot "$shot_name"
    focus "$done_box"
    xdotool key Return
    wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"
    focus "$main"
}

# Another sale of the same book on the open screen: back from 售书 to the
# quantity box, a new quantity.
sell_again() {
    local quantity=$1 shot_name=${2:-}
    press shift+Tab 3
    xdotool key ctrl+a
    xdotool type --delay 20 "$quantity"
    sell_from_quantity "$shot_name"
}

sales_before=$(on_server "SELECT count(*) FROM tblBookSell")
receipts_before=$(on_server "SELECT count(*) FROM tblReceipt")
tallies_before=$(on_server "SELECT count(*) FROM tblSellCount")
stock_before=$(on_server "SELECT 书籍数量 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$book'")

e2e_start_display
e2e_start_window_manager
e2e_start_program
e2e_log_in_admin

# Online: the sale reaches the server, and the counter's local copy is made.
open_sale on_server "$book" 2
sell_from_quantity
wait_for "the online sale on the server" 10 \
    'test "$(on_server "SELECT count(*) FROM tblBookSell")" -eq $((sales_before + 1))'
wait_for "the local copy" 20 'test -s "$work/LocalCopy.db"'
[ "$(waiting)" -eq 0 ] || fail "the online sale went into the outbox"
echo "e2e: online, a sale was recorded on the server and the local copy made"

# The server gone as in a crash; three sales at the counter.
# The first sale right after it: the counter finds the server gone then.
"$support/pgcluster.sh" halt "$pg_state" || fail "cannot stop the server"
for quantity in 1 3 1; do
    kept=$(waiting)
    if [ "$kept" -eq 0 ]; then
        sell_again "$quantity" e2e-offline-sale.png
    else
        sell_again "$quantity"
    fi
    wait_for "sale $((kept + 1)) in the outbox" 10 'test "$(waiting)" -eq $((kept + 1))'
done
echo "e2e: offline, three sales are in the outbox"

# Killed while offline, started again: offline on the local copy, logged in
# from the users' rows there.
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
[ "$(waiting)" -eq 3 ] || fail "the outbox holds $(waiting) sales after the kill, not 3"
e2e_start_program
e2e_log_in_admin
shot e2e-offline-restart.png
echo "e2e: started again with the server away, logged in offline"

# A basket of two books offline, paid in cash: the book, 加入, the next book
# of the category, 加入, 实收金额, 售书 (as in basket_e2e.sh).
second=$(on_copy "$books" | sed -n "$(($(downs_to on_copy "$books" "$first") + 1))p")
[ -n "$second" ] || fail "no book after $first in $kind"
open_sale on_copy "$first" 2
press Tab 7
xdotool key space
wait_for_still_screen || fail "加入 did not settle"
xdotool key Down Tab
xdotool type --delay 20 1
press Tab 7
xdotool key space
wait_for_still_screen || fail "the second 加入 did not settle"
press Tab 12
xdotool type --delay 20 300
press shift+Tab 8
xdotool key space
question=$(wait_for_box "$main") || fail "no question after 售书 of the basket"
focus "$question"
xdotool key Return
wait_for "the basket in the outbox" 10 'test "$(waiting)" -eq 4'
done_box=$(wait_for_box "$main") || fail "no message after the basket"
shot e2e-offline-basket.png
focus "$done_box"
xdotool key Return
wait_until_gone 'Vellomar-2007 ' 1 || fail "the message box did not close"
focus "$main"
echo "e2e: offline, the basket is in the outbox too (4 baskets waiting)"

# The server back: within the bound every sale is there once.
"$support/pgcluster.sh" resume "$pg_state" || fail "cannot start the server again"
back=$(now_ms)
expected_sales=$((sales_before + 1 + 3 + 2))
wait_for "the outbox sent to the server" "$catch_up" \
    'test "$(on_server "SELECT count(*) FROM tblBookSell" 2>/dev/null || echo 0)" -ge "$expected_sales"'
wait_for "the outbox emptied" "$catch_up" 'test "$(waiting)" -eq 0'
echo "e2e: the server had every sale $(($(now_ms) - back)) ms after it started again"
shot e2e-offline-back.png

# Every receipt printed, those sold offline with their mark.
marked=0
receipts=0
while IFS= read -r -d '' pdf; do
    receipts=$((receipts + 1))
    pdftotext "$pdf" - 2>/dev/null | grep -q "离线销售,待上传服务器" && marked=$((marked + 1))
done < <(find "$HOME" -name '*.pdf' -print0)
[ "$receipts" -eq 5 ] && [ "$marked" -eq 4 ] ||
    fail "$receipts receipts printed, $marked marked offline (5 and 4 expected)"

# Exactly once, also after the watcher has looked again.
sleep_until=$(($(now_ms) + 3000))
while [ "$(now_ms)" -lt "$sleep_until" ]; do sleep 0.2; done
[ "$(on_server "SELECT count(*) FROM tblBookSell")" -eq "$expected_sales" ] ||
    fail "the server holds $(on_server "SELECT count(*) FROM tblBookSell") sale rows, not $expected_sales"
[ "$(on_server "SELECT count(*) FROM tblSellCount")" -eq $((tallies_before + 6)) ] ||
    fail "not one tally row for each sale line"
[ "$(on_server "SELECT count(*) FROM tblReceipt")" -eq $((receipts_before + 5)) ] ||
    fail "not one receipt for each sale and the basket"
dupes=$(on_server "SELECT count(*) - count(DISTINCT 交易标识) FROM tblBasketIdentity")
[ "$dupes" -eq 0 ] || fail "an identity is on the server $dupes times too often"
[ "$(on_server "SELECT count(*) FROM tblBasketIdentity")" -ge 4 ] ||
    fail "the offline baskets' identities are not on the server"
# The amounts as the counter charged them, in the order sold, in
# ten-thousandths: round4(59.8 × 0.85) = 50.83 a copy of $book, round4(29.0 ×
# 0.85) = 24.65 of $first, and the rate's share of $second's price.
price=$(on_server "SELECT 书籍单价 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$second'")
amounts=$(on_server "SELECT 书籍名称 || '|' || 书籍数量 || '|' || 收入价格 FROM tblBookSell WHERE 会员名称 = '$member' ORDER BY ID DESC LIMIT 6")
[ "$amounts" = "$second|1|$(((price * 8500 + 5000) / 10000))
$first|2|493000
$book|1|508300
$book|3|1524900
$book|1|508300
$book|2|1016600" ] || fail "the sales are '$amounts'"
# Each receipt's total is the sum of its lines; the basket's has two, paid
# 300 in cash with the change.
bad=$(on_server "SELECT count(*) FROM tblReceipt r WHERE r.合计金额 <> (SELECT sum(s.收入价格) FROM tblReceiptLine l JOIN tblBookSell s ON s.ID = l.销售ID WHERE l.小票ID = r.ID)")
[ "$bad" -eq 0 ] || fail "$bad receipts do not add up to their lines"
basket=$(on_server "SELECT (SELECT count(*) FROM tblReceiptLine l WHERE l.小票ID = r.ID), r.付款方式, r.实收金额, r.找零金额 = 3000000 - r.合计金额 FROM tblReceipt r ORDER BY r.ID DESC LIMIT 1")
[ "$basket" = "2|现金|3000000|t" ] || fail "the basket's receipt is '$basket'"
left=$(on_server "SELECT 书籍数量 FROM tblBook WHERE 书籍类别 = '$kind' AND 书籍名称 = '$book'")
[ "$left" -eq $((stock_before - 7)) ] || fail "the stock of $book is $left, not $((stock_before - 7))"
"$tool" check "$server" >"$work/check.log" 2>&1 || fail "the ledger does not hold: $(cat "$work/check.log")"
echo "e2e: every sale is on the server once, with its amounts, tallies, receipts and stock movements"
