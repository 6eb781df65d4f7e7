# Throwaway services for the tests: a PostgreSQL cluster on loopback and a CUPS-PDF printer.
# Sourced by scripts/test; exports SPC_PG_* and SPC_CUPS_PDF_DIR for the test binaries.

SPC_SERVICES_DIR=""

as_pg_user() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_pg() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
    SPC_SERVICES_DIR=$(mktemp -d /tmp/spc-services.XXXXXX)
    # Known before anything can fail, so the clean-up can stop a half-started server.
    SPC_PG_BIN=$bin
    chmod 755 "$SPC_SERVICES_DIR"
    local pgdir="$SPC_SERVICES_DIR/pg"
    mkdir -p "$pgdir"
    echo "spc-test-pw" > "$pgdir/pw"
    [ "$(id -u)" -eq 0 ] && chown -R postgres "$pgdir"
    local port=${SPC_PG_PORT:-54329}
    while (echo > /dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
    as_pg_user "$bin/initdb" -D "$pgdir/data" -U postgres -A scram-sha-256 --pwfile="$pgdir/pw" \
        -E UTF8 --locale=C.UTF-8 > "$pgdir/initdb.log" 2>&1
    as_pg_user "$bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w \
        -o "-h 127.0.0.1 -p $port -k $pgdir -F -c fsync=off -c full_page_writes=off -c synchronous_commit=off" start > /dev/null
    export SPC_PG_HOST=127.0.0.1 SPC_PG_PORT=$port SPC_PG_USER=postgres SPC_PG_PASSWORD=spc-test-pw
    echo "PostgreSQL test server on 127.0.0.1:$port"
}

stop_pg() {
    [ -n "${SPC_SERVICES_DIR:-}" ] && [ -n "${SPC_PG_BIN:-}" ] && [ -d "$SPC_SERVICES_DIR/pg/data" ] || return 0
    as_pg_user "$SPC_PG_BIN/pg_ctl" -D "$SPC_SERVICES_DIR/pg/data" -m immediate stop > /dev/null 2>&1 || true
}

start_cups() {
    [ -x scripts/cups-start ] && source scripts/cups-start
    return 0
}

stop_services() {
    stop_pg
    [ -n "${SPC_CUPS_STOP:-}" ] && eval "$SPC_CUPS_STOP"
    [ -n "${SPC_SERVICES_DIR:-}" ] && rm -rf "$SPC_SERVICES_DIR"
    return 0
}
