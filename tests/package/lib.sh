# Shared by the package checks: the package built from this build folder, and an install
# of it into a private root with dpkg (no container needed; nothing of the machine's own
# dpkg database is touched).

# The .deb that build_package.sh made: package_file <build dir>
package_file() {
    local deb
    deb=$(ls "$1"/package/tqoboe_*.deb 2>/dev/null | head -n1)
    [ -n "$deb" ] || { echo "no package in $1/package (build_package.sh runs first)" >&2; return 1; }
    echo "$deb"
}

# dpkg on a private root: private_dpkg <root> <dpkg arguments...>
private_dpkg() {
    local root=$1
    shift
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    # The run-time libraries are this machine's own; the private root has none listed.
    dpkg --force-not-root --force-depends --force-script-chrootless --log=/dev/null \
        --instdir="$root" --admindir="$root/var/lib/dpkg" "$@"
}
