#!/bin/sh
# Starts (start) or stops (stop) a Firebird server on loopback for the server
# tests. The server package is installed when missing. A server that was
# already running is used and left running; only one started here is stopped.
# Usage: fb_server_fixture.sh start|stop STATE_DIR
set -u
action=${1:?start or stop}
state=${2:?state folder}
password_file=/etc/firebird/3.0/SYSDBA.password

fail() {
    echo "Firebird server test fixture: $*" >&2
    exit 1
}

listening() {
    if command -v ss >/dev/null 2>&1; then
        ss -ltn 2>/dev/null | grep -q '127.0.0.1:3050\|\*:3050\|0.0.0.0:3050\|\[::1\]:3050'
    else
        (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
    fi
}

case "$action" in
start)
    mkdir -p "$state" || fail "cannot create $state"
    rm -f "$state/started_guard_pid"
    if [ ! -x /usr/sbin/fbguard ]; then
        [ "$(id -u)" = 0 ] || fail "firebird3.0-server is not installed and installing it needs root"
        echo "installing firebird3.0-server"
        DEBIAN_FRONTEND=noninteractive apt-get install -y firebird3.0-server >"$state/install.log" 2>&1 ||
            fail "installing firebird3.0-server failed (see $state/install.log)"
    fi
    [ -r "$password_file" ] || fail "$password_file is missing or unreadable"
    if listening; then
        echo "a Firebird server is already listening on port 3050; using it"
        exit 0
    fi
    [ "$(id -u)" = 0 ] || fail "starting the server needs root (it runs as the firebird user)"
    pidfile="$state/firebird.pid"
    rm -f "$pidfile"
    chmod 0777 "$state"
    su -s /bin/sh firebird -c "/usr/sbin/fbguard -pidfile '$pidfile' -daemon -forever" ||
        fail "fbguard did not start"
    i=0
    while [ $i -lt 100 ]; do
        if listening && [ -s "$pidfile" ]; then
            server_pid=$(cat "$pidfile")
            guard_pid=$(ps -o ppid= -p "$server_pid" | tr -d ' ')
            echo "$guard_pid" >"$state/started_guard_pid"
            echo "Firebird server started (guard $guard_pid, server $server_pid)"
            exit 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    fail "the server did not listen on 127.0.0.1:3050 within 10 seconds"
    ;;
stop)
    [ -f "$state/started_guard_pid" ] || exit 0
    guard_pid=$(cat "$state/started_guard_pid")
    rm -f "$state/started_guard_pid"
    # The guard ends the server it watches when it is terminated.
    kill -TERM "$guard_pid" 2>/dev/null || exit 0
    i=0
    while [ $i -lt 100 ] && listening; do
        sleep 0.1
        i=$((i + 1))
    done
    listening && fail "the server did not stop"
    echo "Firebird server stopped"
    ;;
*)
    fail "unknown action $action"
    ;;
esac
