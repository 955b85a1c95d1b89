# Sourced by tools/test.sh and tools/sanitize.sh. slots <build> <cores>:
# sets the array `slots` to ctest's arguments that run the tests of <build>
# as on <cores> cores: two slots of the resource "cores" a core, of which a
# case takes four when heavy, one when it mostly waits and two otherwise
# (qf_test in tests/CMakeLists.txt), and as many -j slots, so that the
# waiting cases run beside the others.
slots() {
    local spec="$1/cores.json" count=$((2 * $2))
    printf '{"version": {"major": 1, "minor": 0},\n "local": [{"cores": [{"id": "0", "slots": %d}]}]}\n' \
        "$count" >"$spec" || return
    slots=(-j "$count" --resource-spec-file "$spec")
}
