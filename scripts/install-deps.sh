#!/bin/bash
# Installs every Debian package that building, running and testing need.
set -euo pipefail

BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-charts-dev qt6-webengine-dev libqt6sql6-sqlite libqscintilla2-qt6-dev
    libcurl4-openssl-dev libxmlrpcpp-dev libxml2-dev libssl-dev sqlite3
)
TEST_PACKAGES=(
    libgtest-dev libgmock-dev xvfb
    python3 python3-aiosmtpd python3-pyftpdlib python3-trustme python3-cryptography python3-html5lib
    openssl clang-format
)
# The real WordPress peer of the connector tests.
WORDPRESS_PACKAGES=(
    wordpress wordpress-theme-twentytwentythree php-cli php-mysql php-xml php-mbstring
    mariadb-server mariadb-client
)

packages=("${BUILD_PACKAGES[@]}")
if [[ "${1:-}" == "--with-tests" ]]; then
    packages+=("${TEST_PACKAGES[@]}" "${WORDPRESS_PACKAGES[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO=sudo
    $SUDO apt-get update -qq
    # Services that come along (apache2, mariadb) must not be started by the install.
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
