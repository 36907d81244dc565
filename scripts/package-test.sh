#!/usr/bin/env bash
# Builds the Debian packages (make package), checks each with lintian, installs them with apt-get,
# runs the programs from PATH, removes (purges) them and checks that nothing of them is left.
# The machine is left as it was found: whatever this script installed, the packages and anything
# apt-get brought along (and only that), is purged again, on failure too. Needs root (or sudo).
#
# Lintian: an error fails; so does a warning that is not listed in lintian_explained below (each
# is explained in the README, section "The Debian package").
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_PKG:-build-package}

# Lintian warnings that are understood and explained in the README.
lintian_explained=(
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

fail() {
    echo "package-test: FAILED: $*" >&2
    exit 1
}

# --- Build -----------------------------------------------------------------------------------
rm -f "$build"/*.deb
make --no-print-directory package BUILD_PKG="$build"
mapfile -t debs < <(find "$build" -maxdepth 1 -name '*.deb' | sort)
[ ${#debs[@]} -gt 0 ] || fail "make package made no package"

declare -A package_of
for deb in "${debs[@]}"; do
    package_of[$deb]=$(dpkg-deb --field "$deb" Package)
done
desktop_deb=$(find "$build" -maxdepth 1 -name 'ambrel_*.deb')
[ -n "$desktop_deb" ] || fail "no ambrel package among: ${debs[*]}"
version=$(dpkg-deb --field "$desktop_deb" Version)

# --- Lintian ---------------------------------------------------------------------------------
for deb in "${debs[@]}"; do
    echo "== lintian $(basename "$deb")"
    # lintian prefers not to run as root; its checks do not depend on it.
    report=$(lintian --fail-on none --display-info "$deb" 2>&1 |
        sed "s/running with root privileges is not recommended!//" | grep -v "^$" || true)
    [ -z "$report" ] || echo "$report"
    if grep -q '^E: ' <<<"$report"; then
        fail "lintian reports errors for $(basename "$deb")"
    fi
    while read -r tag; do
        [ -n "$tag" ] || continue
        explained=no
        for known in "${lintian_explained[@]}"; do
            [ "$tag" = "$known" ] && explained=yes
        done
        [ $explained = yes ] || fail "lintian warning '$tag' is not explained in the README"
    done < <(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u)
done

# --- Install ---------------------------------------------------------------------------------
for deb in "${debs[@]}"; do
    pkg=${package_of[$deb]}
    if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
        fail "$pkg is installed on this machine already; this test would replace and then remove it"
    fi
done

# Every path of the packages, and which of them this machine has already: files that are there
# before would be overwritten and then removed; directories that are there stay after removal.
paths=$(for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
    sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' | sort -u)
present_before=$(while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <<<"$paths")
while read -r path; do
    [ -n "$path" ] || continue
    if [ ! -d "$path" ]; then
        fail "$path exists already, outside any package of ours"
    fi
done <<<"$present_before"

work=$(mktemp -d)
ours=()
for deb in "${debs[@]}"; do ours+=("${package_of[$deb]}"); done

# One line a package dpkg knows: state, name, version.
package_states() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version}\n' | sort
}
package_states >"$work/states-before"

# Whatever the packages' scripts might leave outside their own paths: every name in the system's
# folders (caches that triggers rebuild keep their names).
system_names() {
    find /etc /usr /opt /var/lib/systemd -xdev 2>/dev/null | LC_ALL=C sort
}
system_names >"$work/names-before"

apt_debs=()
for deb in "${debs[@]}"; do apt_debs+=("$(realpath "$deb")"); done
apt_get() {
    # Waits for another apt or dpkg run of the machine instead of failing at once.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 "$@"
}
# What apt-get will install along with ours: it is purged again afterwards, but only what apt-get
# installs here, never a package that something else installs on this machine meanwhile.
mapfile -t along < <(apt-get install -s --no-install-recommends "${apt_debs[@]}" |
    awk '$1 == "Inst" {print $2}' | grep -vxF -f <(printf '%s\n' "${ours[@]}") || true)

installed_before() {
    awk -v pkg="$1" '$2 == pkg && $1 ~ /^.i/ {found = 1} END {exit !found}' "$work/states-before"
}

purge_ours() {
    local gone=()
    for pkg in "${ours[@]}" "${along[@]}"; do
        if dpkg-query -W "$pkg" >/dev/null 2>&1 && ! installed_before "$pkg"; then
            gone+=("$pkg")
        fi
    done
    [ ${#gone[@]} -eq 0 ] || apt_get purge -y -qq "${gone[@]}"
}

cleanup() {
    local code=$?
    set +e
    if [ -z "${purged:-}" ]; then
        purge_ours >/dev/null 2>&1
    fi
    rm -rf "$work"
    exit $code
}
trap cleanup EXIT

echo "== apt-get install ${debs[*]}${along[*]:+ (and with them: ${along[*]})}"
apt_get install -y -qq --no-install-recommends "${apt_debs[@]}"

# --- Run -------------------------------------------------------------------------------------
# A home of its own: the programs never see the real user's settings.
home="$work/home"
mkdir -p "$home"
run() {
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" LANG=C.UTF-8 "$@"
}

expect_output() {
    local expected=$1
    shift
    local output
    output=$(run "$@") || fail "'$*' exited with $?"
    [ "$output" = "$expected" ] || fail "'$*' printed '$output', expected '$expected'"
    echo "$* -> $output"
}

for program in orbeck orbeck-cli; do
    where=$(run sh -c "command -v $program") || fail "$program is not on PATH"
    [ "$where" = "/usr/bin/$program" ] || fail "$program is $where, not /usr/bin/$program"
done
expect_output "orbeck-cli $version" orbeck-cli --version
# No display at all: env -i leaves out DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM.
expect_output "orbeck $version" orbeck --version
run orbeck --help | grep -q -- '--version' || fail "orbeck --help does not list --version"
run orbeck-cli list >/dev/null || fail "orbeck-cli list fails on an empty store"

for page in orbeck-cli orbeck; do
    where=$(run man -w "$page") || fail "man -w $page finds no manual page"
    [ "$where" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page gives $where"
    echo "man -w $page -> $where"
done

for program in /usr/bin/orbeck /usr/bin/orbeck-cli; do
    if ldd "$program" | grep -q 'not found'; then
        fail "$program misses a library: $(ldd "$program" | grep 'not found')"
    fi
done
# The weekday wake timer as systemd reads it, for an instance named as the man page shows.
units="$work/units"
mkdir -p "$units" "$work/run"
chmod 700 "$work/run"
instance=$(systemd-escape '书房 电脑')
for unit in service timer; do
    cp "/usr/lib/systemd/user/orbeck-wake@.$unit" "$units/orbeck-wake@$instance.$unit"
done
XDG_RUNTIME_DIR="$work/run" systemd-analyze verify --user "$units/orbeck-wake@$instance.timer" ||
    fail "systemd-analyze verify orbeck-wake@.timer"
grep -qx 'ExecStart=/usr/bin/orbeck-cli wake -- %I' /usr/lib/systemd/user/orbeck-wake@.service ||
    fail "orbeck-wake@.service does not run /usr/bin/orbeck-cli"
echo "systemd-analyze verify --user orbeck-wake@$instance.timer -> ok"
desktop-file-validate /usr/share/applications/example.ambrel.orbeck.desktop ||
    fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/example.ambrel.orbeck.metainfo.xml ||
    fail "appstreamcli validate"

# --- Remove ----------------------------------------------------------------------------------
for pkg in "${ours[@]}"; do dpkg -L "$pkg"; done | grep -vx '/\.' | sort -u >"$work/owned"
echo "== apt-get purge ${ours[*]}"
purge_ours
purged=yes

for pkg in "${ours[@]}"; do
    if dpkg-query -W "$pkg" >/dev/null 2>&1; then
        fail "$pkg is still known to dpkg after the purge"
    fi
done
left=$(cat "$work/owned" <(echo "$paths") | sort -u | while read -r path; do
    [ -n "$path" ] || continue
    if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" <<<"$present_before"; then
        echo "$path"
    fi
done)
[ -z "$left" ] || fail "left behind after the purge: $left"
echo "none of $(grep -c . <<<"$paths") paths of the packages is left, apart from the" \
    "$(grep -c . <<<"$present_before") folders that were there before"
system_names | cmp -s - "$work/names-before" ||
    fail "the system's folders differ from before the test: $(system_names | diff "$work/names-before" -)"
package_states | cmp -s - "$work/states-before" ||
    fail "the packages differ from before the test: $(package_states | diff "$work/states-before" -)"

echo "package-test: passed: ${ours[*]} $version built, checked, installed, run and purged"
