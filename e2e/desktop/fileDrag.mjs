// A file dragged from another program onto a point of the screen through XDND,
// as from a file manager: a small GTK drag source (xdndDrag.py) moves the
// pointer there and drops once the window under it takes the drag.
import { execFile, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const dragSource = fileURLToPath(new URL('./xdndDrag.py', import.meta.url));

/** Why no file can be dragged here (python3-gi with GTK 3 is missing), or false when it can. */
export function fileDragMissing(what) {
  const ready = spawnSync('/usr/bin/python3', ['-c', "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"]).status === 0;
  return ready ? false : `python3-gi with GTK 3 is not installed; ${what} is skipped.`;
}

/**
 * Drags the file at `uri` to the screen point (x, y) and drops it; a drag that
 * nothing took is made again, as a hand would, at most three times. Answers
 * the drag source's exit code: 0 when the drop was taken.
 */
export async function dragFile(uri, x, y) {
  let code = 1;
  for (let attempt = 0; attempt < 3 && code !== 0; attempt += 1) {
    code = await new Promise((resolve) => execFile('/usr/bin/python3', [dragSource, uri, String(Math.round(x)), String(Math.round(y))], (error) => resolve(error?.code ?? 0)));
  }
  return code;
}
