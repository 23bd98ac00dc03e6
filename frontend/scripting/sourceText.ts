// Positions in a frame body's text: lines end at CR LF, CR, LF, U+2028 or
// U+2029, columns count UTF-16 code units from 1.

const LINE_BREAK = /\r\n|[\r\n\u2028\u2029]/g;

/** The text offsets {from, to} a diagnostic's line and column mark, or null when they fall outside the text. */
export function locationRange(text: string, line: number, column: number): { from: number; to: number } | null {
  let lineStart = 0;
  let lineEnd = text.length;
  let current = 1;
  LINE_BREAK.lastIndex = 0;
  for (let match = LINE_BREAK.exec(text); ; match = LINE_BREAK.exec(text)) {
    const end = match ? match.index : text.length;
    if (current === line) {
      lineEnd = end;
      break;
    }
    if (!match) return null;
    lineStart = match.index + match[0].length;
    current++;
  }
  const from = lineStart + column - 1;
  if (from > lineEnd) return null;
  if (from === lineEnd) return { from, to: from };
  const code = text.codePointAt(from) ?? 0;
  return { from, to: from + (code > 0xffff ? 2 : 1) };
}

/** The indentation a text uses, when it shows one: tabs, or the smallest run of leading spaces. */
export function detectIndentation(text: string): { tabs: boolean; size?: number } | null {
  let smallest = Infinity;
  for (const line of text.split(/\r\n|[\r\n]/)) {
    if (line.startsWith('\t')) return { tabs: true };
    const spaces = /^ +(?=\S)/.exec(line)?.[0].length ?? 0;
    if (spaces > 1 && spaces < smallest) smallest = spaces;
  }
  return Number.isFinite(smallest) ? { tabs: false, size: Math.min(smallest, 16) } : null;
}
