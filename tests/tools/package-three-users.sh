#!/bin/sh
# Run as root in a mount namespace of its own (unshare --mount), over copies of /etc, /var/log and
# /var/lib: the package's scripts as dpkg runs them, then three users who start the unpacked
# program, two of them in the program's group, then the purge. Prints what it finds, one fact a line.
# Arguments: scratch folder, control files (dpkg-deb -e), unpacked usr, Qt plugins of the tests.
set -eu
s="$1"; control="$2"; usr="$3"; plugins="$4"
cp -a /etc "$s/etc"
mkdir -p "$s/log" "$s/lib"
mkdir -m 1777 "$s/tmp"
mount --bind "$s/etc" /etc
mount --bind "$s/log" /var/log
mount --bind "$s/lib" /var/lib
# What the version before left: the log folder open to everyone, one user's log, another's link.
mkdir -p /var/log/spcq31
chmod 1777 /var/log/spcq31
echo old > /var/log/spcq31/SPCQ31.ERR
chown 4301:4301 /var/log/spcq31/SPCQ31.ERR
chmod 0644 /var/log/spcq31/SPCQ31.ERR
install -m 0600 /dev/null "$s/victim"
ln -s "$s/victim" /var/log/spcq31/SPCQ31.LOG
sh "$control/postinst" configure
sh "$control/postinst" configure
gid=$(getent group spcq31 | cut -d: -f3)
echo "group $(getent group spcq31 | cut -d: -f1)"
stat -c 'mode %n %a %U %G' /var/log/spcq31 /var/log/spcq31/SPCQ31.ERR /etc/spcq31/VXPARAM.INI
stat -c 'victim %a %U %G' "$s/victim"
if [ -e /var/log/spcq31/SPCQ31.LOG ] || [ -L /var/log/spcq31/SPCQ31.LOG ]; then echo "link kept"; fi
# A member swaps the log for a link to a root file outside the folder while the package is
# configured again and again: the file outside must not change.
install -m 0755 /dev/null "$s/target"
before=$(stat -c '%a %U %G %s %Y %Z' "$s/target")
setpriv --reuid=4301 --regid=4301 --groups="$gid" /usr/bin/python3 "$(dirname "$0")/log-swapper.py" \
    /var/log/spcq31 "$s/target" 20 &
swapper=$!
sleep 0.3
n=0
while [ $n -lt 60 ]; do sh "$control/postinst" configure; n=$((n + 1)); done
kill $swapper 2> /dev/null || true
wait $swapper 2> /dev/null || true
[ "$(stat -c '%a %U %G %s %Y %Z' "$s/target")" = "$before" ] && echo "race target kept"
rm -f /var/log/spcq31/swap
sh "$control/postinst" configure
for u in 4301 4302 4303; do
    home="$s/home$u"
    mkdir -p "$home"
    chown $u:$u "$home"
    groups=$gid
    if [ $u = 4303 ]; then groups=$u; fi
    as() {
        setpriv --reuid=$u --regid=$u --groups=$groups env -i HOME="$home" XDG_CONFIG_HOME="$home/.config" \
            TMPDIR="$s/tmp" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$plugins" \
            QT_QPA_GENERIC_PLUGINS="spcq31keys:box*=Return" "$@"
    }
    as "$usr/bin/vxmenu" --root "$usr/lib/spcq31" --cnt "Provider=SQLite;Data Source=/nonexistent/$u.db" \
        --menu-cnt "Provider=SQLite;Data Source=/nonexistent/menu.db" --key ABC123 --password "" --user U01 \
        --no-start > /dev/null
    rc=0
    as "$usr/lib/spcq31/BIN/SPCQ31" > "$s/out$u" 2>&1 || rc=$?
    echo "program $u $rc"
    rc=0
    as cat /var/log/spcq31/SPCQ31.ERR > /dev/null 2>&1 || rc=$?
    echo "reads $u $rc"
    rc=0
    as cat /etc/spcq31/VXPARAM.INI > /dev/null 2>&1 || rc=$?
    echo "reads parameters $u $rc"
done
echo "records $(grep -c 'ConnectADO' /var/log/spcq31/SPCQ31.ERR)"
stat -c 'mode %n %a %U %G' /var/log/spcq31/SPCQ31.ERR
sh "$control/postrm" purge
if getent group spcq31 > /dev/null; then echo "purge kept the group"; fi
if [ -e /var/log/spcq31 ] || [ -e /etc/spcq31 ] || [ -e /var/lib/spcq31 ]; then echo "purge kept a folder"; fi
echo done
