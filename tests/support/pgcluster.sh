#!/usr/bin/env bash
# A PostgreSQL cluster of the tests' own, in a temporary folder, reached only
# through a Unix socket in that folder.
#
#   pgcluster.sh start STATE   makes and starts it; STATE/conninfo gets the
#                              connection string of its maintenance database
#   pgcluster.sh stop STATE    stops it and removes its folder
#   pgcluster.sh halt STATE    stops it at once, as a crash would (pg_ctl stop
#                              -m immediate), keeping its data
#   pgcluster.sh resume STATE  starts a halted one again on the same data
#
# The server refuses to run as root: there it runs as the unprivileged user
# nobody, which owns the folder.
set -euo pipefail
command=$1
state=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bindir" ]; then
    echo "PostgreSQL is not installed (Debian package postgresql)" >&2
    exit 1
fi
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

run_server() {
    as_server "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w \
        -o "-c listen_addresses='' -k $1 -c fsync=off -c max_connections=200" start >/dev/null \
        || { cat "$1/server.log" >&2; exit 1; }
}

case "$command" in
start)
    mkdir -p "$state"
    if [ -f "$state/folder" ] && [ -d "$(cat "$state/folder")" ]; then
        "$0" stop "$state"
        mkdir -p "$state"
    fi
    folder=$(mktemp -d /tmp/vellomar-pg.XXXXXX)
    chmod 755 "$folder"
    [ "$(id -u)" -eq 0 ] && chown nobody "$folder"
    echo "$folder" >"$state/folder"
    as_server "$bindir/initdb" -D "$folder/data" -U vellomar --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    # One role must give a password, for the tests of a refused login.
    as_server sh -c "printf 'local all guarded scram-sha-256\n' | cat - '$folder/data/pg_hba.conf' >'$folder/hba' && mv '$folder/hba' '$folder/data/pg_hba.conf'"
    run_server "$folder"
    echo "host=$folder user=vellomar dbname=postgres" >"$state/conninfo"
    ;;
halt)
    as_server "$bindir/pg_ctl" -D "$(cat "$state/folder")/data" -m immediate -w stop >/dev/null
    ;;
resume)
    run_server "$(cat "$state/folder")"
    ;;
stop)
    if [ -f "$state/folder" ]; then
        folder=$(cat "$state/folder")
        if [ -d "$folder/data" ]; then
            as_server "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
        fi
        rm -rf "$folder"
    fi
    rm -f "$state/folder" "$state/conninfo"
    ;;
*)
    exit 2
    ;;
esac
