# Sourced by the build and test scripts. phase <name> <command>...: runs the
# command and prints how long it took on a line of its own
# ("phase build: 412 s"), also when it fails, whose status it returns. Under
# .ci/run the lines are gathered in the file QF_PHASES names, for the run's
# summary at its end; QF_PHASE_NOTE, where set, follows the name in
# brackets.
phase() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    local line="phase $name${QF_PHASE_NOTE:+ ($QF_PHASE_NOTE)}: $((SECONDS - start)) s"
    if ((status != 0)); then line+=" (failed, status $status)"; fi
    echo "$line"
    if [ -n "${QF_PHASES:-}" ]; then echo "$line" >>"$QF_PHASES"; fi
    return "$status"
}
