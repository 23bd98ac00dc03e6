# Turns the front end's Light style sheet into the text that the host seeds
# as the built-in Light theme, with a reader's comment in front. The compiler
# reads source lines as LF, so the host turns them into CR LF when it writes.
# cmake -DINPUT=<lightTheme.css> -DOUTPUT=<header.h> -P embed_light_theme.cmake
file(READ "${INPUT}" sheet)
# The sheet's own first comment names it for the front end; the host file has its own.
string(REGEX REPLACE "^/\\*[^\n]*\\*/\n" "" sheet "${sheet}")
set(text "/* Light theme for the Tavrin Animator interface.
 *
 * Start from the shared colours in the :root block: every part of the
 * editor reads them. The rules after :root apply them to parts of the editor.
 * Copy this folder under another name to make a theme of your own.
 */
${sheet}")
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from lightTheme.css of the front end.\n"
  "#pragma once\n\n"
  "namespace tavrin::themes {\n\n"
  "inline constexpr char kLightThemeLines[] = R\"tavrin_theme(${text})tavrin_theme\";\n\n"
  "}  // namespace tavrin::themes\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
