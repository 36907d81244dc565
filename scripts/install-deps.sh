#!/usr/bin/env bash
# Installs, with apt-get, whatever this machine still lacks to build, run and test the program.
# Safe to run again: it only asks apt-get for packages that are not installed yet.
#   install-deps.sh [PACKAGE...]   also the packages named, for a target that alone needs them
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-base-private-dev    # tests queue input as the platform does (QWindowSystemInterface)
    qt6-translations-l10n   # Qt's own buttons and file chooser in Chinese
    libcurl4-openssl-dev
    libbenchmark-dev
    iproute2            # network namespaces for the broadcast tests
    libmicrohttpd-dev   # the relay's HTTP server, which parks a pending request without a thread
    libmosquitto-dev    # MQTT for the relay and the box
    libsystemd-dev      # the relay and the box tell systemd when they work and feed its watchdog
    mosquitto           # the broker the relay and box tests start for themselves
    mosquitto-clients   # mosquitto_sub -V mqttv311, to look at either broker by hand
    nats-server         # the three-node cluster (JetStream, MQTT) the cluster tests start
    whois               # its mkpasswd makes the NATS users' bcrypt hashes (add-box.sh --nats):
                        # it takes the password on standard input, never on a command line
    pandoc              # the manual pages, written in Markdown (docs/man)
    librsvg2-bin        # rsvg-convert draws the icon's PNG sizes from res/orbeck.svg
    desktop-file-utils appstream   # the desktop entry's and the AppStream data's checks
    dpkg-dev            # make package: dpkg-shlibdeps for the dependencies, dpkg-buildflags
    lintian man-db      # the package test: Debian's package checks, man -w
    bash-completion     # the completion test runs the shipped completion with its library
    systemd             # systemd-analyze rates the services' units (a container may lack it)
    prometheus          # promtool checks the relay's metrics page (Debian enables its server on :9090)
    tidy                # checks the relay's web page as valid HTML
    chromium chromium-driver python3-selenium   # the relay's web page in a real browser (tst_relaypage)
    tshark              # the page's test sees the magic packet arrive at the PC
)
# Every text of the program is Chinese: bring a font for it when the machine has none.
if ! { command -v fc-list >/dev/null && [ -n "$(fc-list :lang=zh 2>/dev/null)" ]; }; then
    packages+=(fonts-wqy-microhei)
fi

# A target's own extras (make bench-service: nginx, and nats-server and python3 for the swarm
# benchmark on a NATS cluster), never part of every install: Debian starts
# a web server on port 80 as soon as nginx is installed.
packages+=("$@")

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
