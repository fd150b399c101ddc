#!/usr/bin/env bash
# A barcode scanner at the counter, simulated with xdotool typing at 5 ms a
# key, on the real program under Openbox with the demo shop: in 售书 a
# member's card and a book's code are scanned with Enter; then a person types
# the same book's code slowly into the member box, which stays typing (the
# settings file sets ScanKeyGap, which the program reads); the card
# is scanned again and the book once more without Enter, which makes two
# copies. 售书 then records two copies of that book for that member.
#
#   scan_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER: e2e-scan-book.png (the book scanned),
# e2e-scan-typed.png (the code typed slowly into the member box),
# e2e-scan-before.png (two copies, ready to sell).
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
"$tool" demo "$work/Data.mdb" >"$work/demo.log" 2>&1 || fail "vellomar-db demo: $(cat "$work/demo.log")"
# A gap of 100 ms, twice the shop's default: xdotool's keys at 5 ms came up
# to 26 ms apart on a busy machine, and a test machine with two cores running
# the other tests at once may stretch them further; the slow typing below
# stays three times slower than the gap.
printf '[UserDefault]\r\nScanKeyGap=100\r\n' >"$work/UserDefault.ini"
e2e_start_display
e2e_start_window_manager
e2e_start_program

# The thirteen digits of an EAN-13 from its first twelve.
ean13() {
    local digits=$1 sum=0 i
    for i in $(seq 0 11); do
        sum=$((sum + ${digits:i:1} * (i % 2 ? 3 : 1)))
    done
    echo "$digits$(((10 - sum % 10) % 10))"
}

member=王磊 # 金卡会员, rate 0.85
kind=小说
book=红楼梦 # 59.8 a copy
card=$(ean13 "29$(printf '%010d' "$(e2e_sql "SELECT ID FROM tblMember WHERE 会员名称 = '$member'")")")
code=$(e2e_sql "SELECT 条码 FROM tblBookCode JOIN tblBook ON tblBook.ID = 书籍ID WHERE 书籍名称 = '$book'")
[ -n "$code" ] || fail "the demo shop's $book has no code"
sales=$(e2e_sql "SELECT count(*) FROM tblBookSell")

e2e_log_in_admin
read -r main_x main_y < <(xwininfo -id "$main" |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')

# 基本操作(&A) > 图书信息出售(&S): the focus is in the member box.
e2e_menu a s
wait_for_still_screen || fail "the sale screen did not settle"

# Types a code as a scanner does, 5 ms a key, and waits until the screen
# shows what it did.
scan() {
    local before
    before=$(screen_sum)
    xdotool type --delay 5 "$1"
    wait_for_screen_change "$before" || fail "the screen did not change after scanning $1"
}

# A scanner that ends its code with Enter: the card, then the book.
scan "$card"$'\n'
scan "$code"$'\n'
[ -z "$(e2e_boxes "$main")" ] || fail "a message came up after the scans"
shot e2e-scan-book.png

# A person types the code into the member box, about 300 ms a key: it is
# typing, not a scan (which would make the quantity 2 now).
xdotool mousemove $((main_x + 250)) $((main_y + 85)) click 1
xdotool type --delay 600 "$code"
shot e2e-scan-typed.png

# The card again puts the member back; the book without Enter is one copy more.
scan "$card"$'\n'
scan "$code"
[ -z "$(e2e_boxes "$main")" ] || fail "a message came up after the scans"
# The focus is in the quantity: past the amount and the note to 售书.
xdotool key Tab Tab Tab
shot e2e-scan-before.png
xdotool key space
question=$(wait_for_box "$main") || fail "no question after 售书"
focus "$question"
xdotool key Return
wait_for_rows "SELECT count(*) FROM tblBookSell" $((sales + 1)) || fail "no sale was recorded"
done_box=$(wait_for_box "$main") || fail "no message after the sale"
focus "$done_box"
xdotool key Return

# 2 × round4(59.8 × 0.85) = 101.66, in ten-thousandths.
row=$(e2e_sql "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格 FROM tblBookSell ORDER BY ID DESC LIMIT 1")
[ "$row" = "$member|$kind|$book|2|1016600" ] || fail "the sale is stored as '$row'"
echo "e2e: scanned card $card and code $code (with and without Enter) sold: $row"
