#!/usr/bin/env bash
# Goes through the README's "Beyond one machine" steps as a vendor would,
# on a machine without systemd as PID 1: boots this machine's own system in
# a throw-away container (systemd-nspawn --volatile=yes with layers in memory
# over the host's /etc and /var, so nothing
# the steps change reaches the host), with the units from server/deploy/ naming the server built in
# build/. A check unit then:
#
#   - runs the single SQLite server on port 80 and posts a score to it;
#   - makes the PostgreSQL user and database, stops the SQLite server and
#     copies its scores over with --migrate-from, twice;
#   - starts two servers from the template unit on 8081 and 8082 and puts
#     nginx in front with the stream and HTTPS files from server/deploy/
#     (with a self-made certificate in place of the real one);
#   - posts through nginx's port 80 and finds each posting at once in the
#     list of both servers, and through HTTPS;
#   - backs up with pg_dump, restores the dump into a new database as the
#     README says, and finds every score again after the servers restart.
#
#   bash scripts/try-scaleout.sh   (as root; installs what it needs)
#
# The README's commands are run as written, except that `sudo` is a
# function here (root already; `sudo -u postgres` becomes runuser) and the
# password is given on the command line instead of typed at a prompt.
# Prints what the check saw and exits non-zero when a step failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

missing=()
command -v systemd-nspawn >/dev/null || missing+=(systemd-container)
command -v pg_lsclusters >/dev/null || missing+=(postgresql)
command -v nginx >/dev/null || missing+=(nginx-light)
[[ -e /usr/share/nginx/modules-available/mod-stream.conf ]] || missing+=(libnginx-mod-stream)
command -v openssl >/dev/null || missing+=(openssl)
command -v curl >/dev/null || missing+=(curl)
if ((${#missing[@]})); then
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi
bash scripts/build.sh build >"$root/build/try-scaleout-build.log" 2>&1 || {
    cat "$root/build/try-scaleout-build.log" >&2
    exit 1
}
server=$root/build/server/pegsquare-server
cluster=$(pg_lsclusters --no-header | awk 'NR == 1 { print $1 "-" $2 }')
if [[ -z $cluster ]]; then
    echo "no PostgreSQL cluster on this machine (pg_createcluster makes one)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/out"
for unit in pegsquare-server.service pegsquare-server@.service; do
    sed "s#/usr/bin/pegsquare-server#$server#" "server/deploy/$unit" >"$work/units/$unit"
done
cat >"$work/units/try-scaleout.service" <<UNIT
[Unit]
Description=Scale-out deployment check of pegsquare-server
[Service]
Type=oneshot
Environment=PG_CLUSTER=$cluster REPO=$root
ExecStart=/bin/bash /try/check.sh
ExecStopPost=/bin/systemctl --no-block poweroff
UNIT
cat >"$work/check.sh" <<'CHECK'
#!/bin/bash
# Runs inside the container; every line of the result is one finding.
exec >/try-out/result.txt 2>&1
set -u
failed=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi; }
step() { echo "---- $*"; }
sudo() {
    if [[ $1 == -u ]]; then
        local user=$2
        shift 2
        runuser -u "$user" -- "$@"
    else
        "$@"
    fi
}
get() { curl -fsS --retry 30 --retry-connrefused --retry-max-time 30 "$@"; }
post() { get -o /dev/null "$1/cgi-bin/pegsquare.cgi?name=$2&date=12/10/26&score=$3"; }
# The list page of the address last named, with any curl options before it.
list() { get -k "${@:1:$#-1}" "${!#}/counter/pegsquare.shtml"; }
cd "$REPO"
server=$(command -v pegsquare-server || sed -n 's#^ExecStart=\([^ ]*\).*#\1#p' /etc/systemd/system/pegsquare-server.service)
systemctl start "postgresql@$PG_CLUSTER"

step "a vendor with one SQLite server"
systemctl start pegsquare-server
check "the SQLite server takes a posting" 'post http://127.0.0.1 Before%20Move 91'

step "how to move, 1: a user and a database"
sudo -u postgres psql -q -c "CREATE USER pegsquare PASSWORD 'try-password'"
sudo -u postgres createdb --owner pegsquare pegsquare
db=postgresql://pegsquare:try-password@localhost/pegsquare

step "2: stop the SQLite server and copy its scores"
sudo systemctl disable --now pegsquare-server
first=$(sudo "$server" --migrate-from sqlite:/var/lib/pegsquare/scores.db --db "$db" 2>&1)
echo "     first run: $first"
second=$(sudo "$server" --migrate-from sqlite:/var/lib/pegsquare/scores.db --db "$db" 2>&1)
echo "     second run: $second"
check "the first run copies the score" '[[ $first == *"copied 1 "* ]]'
check "the second run copies nothing, and says only that" '[[ $second == "pegsquare-server: copied 0 "* && $(wc -l <<<"$second") == 1 ]]'

step "3 and 4: two servers from the template unit"
printf '%s\n' "PEGSQUARE_DB=$db" 'PEGSQUARE_OPTIONS=--public-url http://www.example.com' >/etc/default/pegsquare-server
sudo chmod 600 /etc/default/pegsquare-server
sudo systemctl enable --now pegsquare-server@8081 pegsquare-server@8082
check "8081 answers /healthz" '[[ $(get http://127.0.0.1:8081/healthz) == ok ]]'
check "8082 answers /healthz" '[[ $(get http://127.0.0.1:8082/healthz) == ok ]]'
check "the migrated score is in the list of 8082" 'list http://127.0.0.1:8082 | grep -q "Before Move"'

step "5: nginx in front"
sudo cp server/deploy/nginx-pegsquare-stream.conf /etc/nginx/pegsquare-stream.conf
echo 'include /etc/nginx/pegsquare-stream.conf;' | sudo tee -a /etc/nginx/nginx.conf >/dev/null
sudo rm /etc/nginx/sites-enabled/default
# A certificate of our own stands in for the vendor's.
mkdir -p /etc/letsencrypt/live/www.example.com
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=www.example.com \
    -keyout /etc/letsencrypt/live/www.example.com/privkey.pem \
    -out /etc/letsencrypt/live/www.example.com/fullchain.pem 2>/dev/null
sudo cp server/deploy/nginx-pegsquare-balance.conf /etc/nginx/sites-available/pegsquare
sudo ln -s /etc/nginx/sites-available/pegsquare /etc/nginx/sites-enabled/pegsquare
check "nginx -t accepts the files" 'sudo nginx -t 2>/dev/null'
systemctl is-active -q nginx && sudo systemctl reload nginx || sudo systemctl start nginx
for i in 1 2 3 4 5 6; do
    post http://127.0.0.1 "Through%20Nginx%20$i" $((60 + i)) || echo "     posting $i failed"
    for port in 8081 8082; do
        list http://127.0.0.1:$port | grep -q "Through Nginx $i" || echo "     posting $i missing from $port"
    done
done >"/tmp/seen" 2>&1
cat /tmp/seen
check "six postings through port 80, each at once in both lists" '[[ ! -s /tmp/seen ]]'
check "both servers took connections from nginx" \
    'grep -q pegsquare.cgi /var/log/pegsquare/access-8081.log && grep -q pegsquare.cgi /var/log/pegsquare/access-8082.log'
check "the list through HTTPS" 'list --resolve www.example.com:443:127.0.0.1 https://www.example.com | grep -q "Through Nginx 6"'

step "back up and restore"
sudo -u postgres pg_dump -Fc pegsquare >/tmp/scores-try.dump
check "pg_dump wrote a dump" '[[ -s /tmp/scores-try.dump ]]'
sudo systemctl stop 'pegsquare-server@*'
sudo -u postgres dropdb pegsquare
sudo -u postgres createdb --owner pegsquare pegsquare
sudo -u postgres pg_restore -d pegsquare </tmp/scores-try.dump
sudo systemctl start pegsquare-server@8081 pegsquare-server@8082
# The list shows at most five scores of one player, and here every posting
# comes from this machine, so the database is asked.
stored() { sudo -u postgres psql -tAq -d pegsquare -c "SELECT count(*) FROM scores WHERE name LIKE '$1'"; }
echo "     scores stored after the restore: $(stored %)"
check "every score is back" '[[ $(stored "Before Move") == 1 && $(stored "Through Nginx _") == 6 ]]'
check "the servers list from the restored database" 'list http://127.0.0.1 | grep -q "Through Nginx 6"'
check "a posting after the restore is stored" 'post http://127.0.0.1 After%20Restore 55 && [[ $(stored "After Restore") == 1 ]]'
check "no server wrote a line for the operator" '! journalctl -q -u "pegsquare-server@*" | grep -q -i "problem\|error"'
echo "result: $([[ $failed == 0 ]] && echo passed || echo failed)"
CHECK

# /usr comes read-only from the host and the rest starts empty in memory,
# except /etc and /var, which are this machine's seen through layers in
# memory.
systemd-nspawn --quiet --keep-unit --register=no --volatile=yes --private-network -D / --machine pegsquare-try -b \
    --overlay=/etc::/etc --overlay=/var::/var \
    --bind-ro=/dev/null:/etc/systemd/system/systemd-firstboot.service \
    --bind-ro="$work/units/pegsquare-server.service:/etc/systemd/system/pegsquare-server.service" \
    --bind-ro="$work/units/pegsquare-server@.service:/etc/systemd/system/pegsquare-server@.service" \
    --bind-ro="$work/units/try-scaleout.service:/etc/systemd/system/try-scaleout.service" \
    --bind-ro="$work/check.sh:/try/check.sh" --bind="$work/out:/try-out" \
    --bind-ro="$root:$root" \
    -- --unit=try-scaleout.service >"$work/boot.log" 2>&1 || true
if [[ ! -s "$work/out/result.txt" ]]; then
    echo "the container did not run the check; its console said:" >&2
    cat "$work/boot.log" >&2
    exit 1
fi
cat "$work/out/result.txt"
grep -q '^result: passed$' "$work/out/result.txt"
