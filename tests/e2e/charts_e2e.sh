#!/usr/bin/env bash
# The real program end to end under Openbox, with the demo shop: 销售管理 >
# 销售图表 opens the chart window on this month, 全部销售 shows every sale by
# week, the two other views are shown, and 保存图片 and 保存PDF write the chart
# into the exports folder. The screenshots are looked at for the bars: the pixels of
# the bars' colour must be there.
#
#   charts_e2e.sh VELLOMAR VELLOMAR_DB OUTPUT_FOLDER
#
# Screenshots go to OUTPUT_FOLDER (e2e-charts-month.png, e2e-charts-all.png,
# e2e-charts-top.png, e2e-charts-groups.png, and the picture saved,
# e2e-charts-saved.png and e2e-charts-saved.pdf). The clicks are at the places the
# window takes on the script's own 1024×768 display, as the screenshots show.
set -euo pipefail

program=$1
tool=$2
out=$3

source "$(dirname "$0")/e2e_lib.sh"
e2e_program_folder
"$tool" demo "$work/Data.mdb" >"$work/demo.log" 2>&1 || fail "vellomar-db demo: $(cat "$work/demo.log")"
# The exports folder is the documents folder's: a home of the script's own.
export HOME="$work/home"
mkdir -p "$HOME/Documents"
e2e_start_display
e2e_start_window_manager
e2e_start_program

# A click that must change what the screen shows.
click_at() {
    local before
    before=$(screen_sum)
    xdotool mousemove "$1" "$2" click 1
    wait_for_screen_change "$before" || fail "nothing changed after a click at $1,$2"
}

# How many pixels of a screenshot have the colour of the bars (Qt Charts'
# light theme draws the first bar set in this blue).
bar_pixels() {
    convert "$out/$1" -fill black +opaque '#209fdf' -fill white -opaque '#209fdf' \
        -format '%[fx:int(mean*w*h)]' info:
}

e2e_log_in_admin

# 销售管理 is the sixth menu and 销售图表 its last item: from 系统设置 five to
# the right, then up from the top wraps to the last item.
e2e_menu f Right Right Right Right Right Up Return
wait_for_still_screen || fail "the chart window did not settle"
shot e2e-charts-month.png
[ "$(bar_pixels e2e-charts-month.png)" -gt 500 ] || fail "no bars in the month's chart (e2e-charts-month.png)"
echo "e2e: 销售图表 shows this month's sales by day"

# 全部销售: the demo shop's sixty days, by week.
click_at 387 83
shot e2e-charts-all.png
[ "$(bar_pixels e2e-charts-all.png)" -gt 500 ] || fail "no bars in the chart of all sales (e2e-charts-all.png)"

# The two other views.
click_at 222 135
shot e2e-charts-top.png
[ "$(bar_pixels e2e-charts-top.png)" -gt 500 ] || fail "no bars in 畅销排行 (e2e-charts-top.png)"
click_at 294 135
shot e2e-charts-groups.png
[ "$(bar_pixels e2e-charts-groups.png)" -gt 500 ] || fail "no bars in 团体购买 (e2e-charts-groups.png)"
echo "e2e: 全部销售, 畅销排行 and 团体购买 shown"

exports="$HOME/Documents/Vellomar 导出"
# Presses the save button at x on the window's top row and answers its
# message; prints the file it wrote into the exports folder (named like
# pattern), copied beside the screenshots as copy.
saved_file() {
    local x=$1 pattern=$2 copy=$3 box file
    click_at "$x" 83
    box=$(wait_for_box "$main") || fail "no message after the click at $x"
    focus "$box"
    xdotool key Return
    wait_for_no_box "$main" || fail "the message stayed"
    file=$(find "$exports" -name "$pattern" | head -n1)
    [ -n "$file" ] || fail "no $pattern in $exports"
    cp "$file" "$out/$copy"
    echo "$file"
}

# 保存图片: a PNG in the exports folder.
picture=$(saved_file 743 '销售图表 *.png' e2e-charts-saved.png)
identify "$picture" >/dev/null || fail "$picture is no picture"
echo "e2e: 保存图片 wrote $(basename "$picture")"

# 保存PDF: one landscape page with the window's name, the period and the charts.
pdf=$(saved_file 821 '销售图表 *.pdf' e2e-charts-saved.pdf)
pdftotext -layout "$pdf" - | tr -d ' ' | grep -q '销售图表-2007团体购买' || fail "the PDF lacks its heading"
echo "e2e: 保存PDF wrote $(basename "$pdf")"

focus "$main"
e2e_system_menu_ends x 退出系统
