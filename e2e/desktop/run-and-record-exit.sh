#!/bin/sh
# WebKitWebDriver starts this in place of the program: it runs the program
# given as the first argument and writes its exit code to the file given as
# the second, so a test can see how the program ended.
"$1"
code=$?
printf '%s\n' "$code" > "$2"
exit "$code"
