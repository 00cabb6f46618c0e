# compile IN.pl... OUT.ql: the files compiled into a quick-load file by
# the compile driver running inside the system, with the boot file of
# $build; its messages are shown only when it fails.
compile() {
    if ! compile_log=$("$build/tolvanec" -b "$build/qv.ql" -l "$root/boot/tools/compile_native.pl" \
            -a "$@" </dev/null 2>&1); then
        echo "$compile_log" >&2
        return 1
    fi
}
