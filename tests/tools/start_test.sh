#!/usr/bin/env bash
# tools/start.sh run by a clerk's account that may not install packages, made
# with useradd in a mount namespace of this test's own (its /etc an overlay,
# its /home a memory file system), so that the machine's accounts stay as
# they are. With only the help viewers missing it builds and starts, naming
# once the command that installs them; with a package the build needs
# missing it says so with that command, and configures, builds and starts
# nothing. dpkg-query, apt-get, sudo, cmake and the program stand in (first
# on the PATH), so that the scripts' own decisions are what runs.
#
#   start_test.sh <source folder> <work folder>
set -euo pipefail
source=$1
work=$2
# useradd and runuser, wherever the caller's PATH leaves them out.
PATH="$PATH:/usr/sbin:/sbin"

if [ "$(id -u)" -ne 0 ]; then
    echo "Skipped: needs root, to make the clerk's account"
    exit 77
fi
if [ -z "${QF_START_TEST_INSIDE:-}" ]; then
    mkdir -p "$work"
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "Skipped: no mount namespace here"
        exit 77
    fi
    QF_START_TEST_INSIDE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

layers="$work/layers"
mkdir -p "$layers"
mount -t tmpfs -o mode=0700 tmpfs "$layers"
mkdir "$layers/upper" "$layers/work"
if ! mount -t overlay overlay -o "lowerdir=/etc,upperdir=$layers/upper,workdir=$layers/work" /etc; then
    echo "Skipped: no overlay over /etc here"
    exit 77
fi
mount -t tmpfs -o mode=0755 tmpfs /home
useradd -U -m -l -s /bin/bash qfclerk
home=/home/qfclerk

# The machine's commands but sudo: a PATH on which no sudo is found.
shopt -s nullglob
bin="$home/bin"
mkdir "$bin"
declare -A seen
links=()
for f in /usr/local/bin/* /usr/bin/* /bin/*; do
    name=${f##*/}
    if [[ -n ${seen[$name]:-} || $name == sudo ]]; then continue; fi
    seen[$name]=1
    links+=("$f")
done
ln -s -t "$bin" "${links[@]}"

shims="$home/shims"
mkdir "$shims"
cat >"$shims/dpkg-query" <<'EOF'
#!/bin/sh
# As dpkg-query -W -f='${Status}\t${Package}\n' answers: the packages
# QF_MISSING names are not installed, all others are.
status=0
for p; do
    case $p in -*) continue ;; esac
    case " $QF_MISSING " in
        *" $p "*)
            echo "dpkg-query: no packages found matching $p" >&2
            status=1
            ;;
        *) printf 'install ok installed\t%s\n' "$p" ;;
    esac
done
exit $status
EOF
cat >"$shims/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$QF_LOG"
EOF
cat >"$shims/cmake" <<'EOF'
#!/bin/bash
# Configures by making the cache, builds by making the program.
echo "cmake $*" >>"$QF_LOG"
while (($#)); do
    case $1 in
        -B) mkdir -p "$2" && : >"$2/CMakeCache.txt" ;;
        --build)
            mkdir -p "$2/src/app"
            printf '#!/bin/bash\necho "quillfern started in $PWD" >>"$QF_LOG"\n' >"$2/src/app/quillfern"
            chmod +x "$2/src/app/quillfern"
            ;;
    esac
    shift
done
EOF
# A sudo that wants a password (QF_SUDO=asks) or lets the clerk (lets).
cat >"$home/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$QF_LOG"
if [ "$QF_SUDO" = asks ]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
if [ "$1" = -n ]; then shift; fi
exec "$@"
EOF
chmod +x "$shims"/* "$home/sudo"
chown -R qfclerk:qfclerk "$home"

failures=0
fail() {
    echo "FAILED ($row): $*"
    echo "--- told:"
    cat "$told"
    echo "--- run:"
    cat "$log"
    failures=$((failures + 1))
}
count() { grep -c -F -e "$1" "$2" || true; }

# Each row: a name, the packages missing, the clerk's sudo (none, asks,
# lets), and whether start.sh goes on to build and start.
rows=(
    "viewers-no-sudo|xchm mupdf|none|starts"
    "viewers-sudo-asks|xchm mupdf|asks|starts"
    "viewers-sudo-lets|xchm mupdf|lets|starts"
    "build-package-no-sudo|cmake qt6-base-dev xchm mupdf|none|stops"
    "build-package-sudo-asks|qt6-base-dev|asks|stops"
)
for r in "${rows[@]}"; do
    IFS='|' read -r row missing sudo outcome <<<"$r"
    clone="$home/$row/quillfern"
    runuser -u qfclerk -- mkdir -p "$clone"
    cp -r "$source/tools" "$clone/"
    chown -R qfclerk:qfclerk "$home/$row"
    told="$home/$row/told"
    log="$home/$row/log"
    runuser -u qfclerk -- touch "$log"
    path="$shims:$bin"
    if [ "$sudo" != none ]; then
        runuser -u qfclerk -- mkdir "$home/$row/sudo"
        ln -s "$home/sudo" "$home/$row/sudo/sudo"
        path="$home/$row/sudo:$path"
    fi
    status=0
    runuser -u qfclerk -- env -i HOME="$home" PATH="$path" DISPLAY=:9 LANG=C.UTF-8 \
        QF_MISSING="$missing" QF_LOG="$log" QF_SUDO="$sudo" \
        bash "$clone/tools/start.sh" </dev/null >"$told" 2>&1 || status=$?

    if grep -q -E 'line [0-9]+:|command not found|No such file' "$told"; then
        fail "a shell error"
    fi
    viewers="sudo apt-get install xchm mupdf"
    if [ "$outcome" = starts ]; then
        ((status == 0)) || fail "exit status $status"
        [ "$(count "quillfern started in $clone/run" "$log")" = 1 ] || fail "not started in run/"
        [ "$(count "cmake -S $clone -B $clone/build" "$log")" = 1 ] || fail "not configured"
        [ "$(count "cmake --build $clone/build --target quillfern" "$log")" = 1 ] || fail "not built"
        if [ "$sudo" = lets ]; then
            [ "$(count "sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends xchm mupdf" "$log")" = 1 ] ||
                fail "the viewers not installed"
            [ "$(count "$viewers" "$told")" = 0 ] || fail "told to install what it installed"
        else
            [ "$(count "apt-get" "$log")" = 0 ] || fail "apt-get run"
            [ "$(count "$viewers" "$told")" = 1 ] || fail "the command not named once"
            [ "$(count "Going on without xchm mupdf (the program can do without them)" "$told")" = 1 ] || fail "the viewers not named"
        fi
    else
        ((status != 0)) || fail "exit status 0"
        [ "$(count "sudo apt-get install $missing" "$told")" = 1 ] || fail "the command not named"
        [ "$(count "Nothing was configured or built" "$told")" = 1 ] || fail "not told"
        if grep -q -E '^(cmake|apt-get|quillfern)' "$log"; then fail "something ran"; fi
        [ ! -e "$clone/build" ] || fail "build/ made"
        [ ! -e "$clone/run" ] || fail "run/ made"
    fi
    if [ "$sudo" != none ]; then
        [ "$(count "sudo -n true" "$log")" = 1 ] || fail "sudo not asked without a prompt first"
    fi
done
if ((failures)); then exit 1; fi
echo "All ${#rows[@]} rows passed"
