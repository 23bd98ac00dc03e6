#!/bin/sh
# WebKitWebDriver starts this in place of the program: it runs the program
# given as the first argument and writes its exit code to the file given as
# the second, so a test can see how the program ended. The driver stops the
# process it started when a session ends; the program runs in a subshell of
# its own so that it still ends by itself and its exit code is still written.
( "$1"; printf '%s\n' "$?" > "$2" ) &
wait $!
