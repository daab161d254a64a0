# shellcheck shell=bash
# Sourced by tools/demo/walk-the-road.sh and bench/mainwindow/bench_real_window.sh:
# the local cloud (tools/cloudserver) with a CA of its own, and a copy of the
# built program pointed at it. The functions work in the current folder and
# leave on failure as the calling script does (set -e, exit 1).

# A CA named $1 and a server certificate for 127.0.0.1 signed by it: the
# program keeps verifying the peer and trusts this CA through its settings.
make_cloud_certificates() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
        -subj "/CN=$1" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' > ext.cnf
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
        -out server.pem -days 2 -extfile ext.cnf 2>/dev/null
}

# Starts the cloud of the build folder $1 for the account $2, with the further
# options given after them, logging to cloud.log. Sets SERVER_PID at once, for
# the caller's cleanup, and PORT once the cloud listens.
start_local_cloud() {
    local build="$1" account="$2"
    shift 2
    "$build/tools/bin/cloudserver" --cert server.pem --key server.key --account-id "$account" \
        --expire-seconds 300 "$@" > cloud.log 2>&1 &
    SERVER_PID=$!
    PORT=""
    for _ in $(seq 1 100); do
        PORT=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' cloud.log | head -n1)
        [ -n "$PORT" ] && break
        kill -0 "$SERVER_PID" 2>/dev/null || { cat cloud.log >&2; exit 1; }
        sleep 0.1
    done
    [ -n "$PORT" ] || { echo "the local cloud did not start" >&2; exit 1; }
}

# A copy of the build folder $1's Bin as $2/Bin, without the build's settings,
# logs and crash reports, set to the cloud on PORT and to trust $2/ca.pem.
copy_program() {
    local build="$1" work="$2"
    cp -r "$build/Bin" "$work/Bin"
    rm -rf "$work/Bin/configs" "$work/Bin/log" "$work/Bin/crash"
    mkdir -p "$work/Bin/configs"
    cat > "$work/Bin/configs/settinginfo.ini" <<INI
[Cloud]
apiHost=127.0.0.1:$PORT
helpHost=127.0.0.1:$PORT
extraCaFile=$work/ca.pem
INI
}
