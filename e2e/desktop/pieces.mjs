// Where the desktop tests find the program, and what they need to drive it.
// Free of side effects, so that the runner can ask without taking a display.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { onPath } from './display.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repository = resolve(here, '../..');
export const buildDirectory = resolve(process.env.TAVRIN_BUILD_DIR ?? join(repository, 'build'));
export const programPath = join(buildDirectory, 'tavrin-animator-automation');

/** Why the program cannot be driven here at all, or false when it can. */
export function missingPieces() {
  if (!onPath('WebKitWebDriver')) {
    return 'WebKitWebDriver is not installed (Debian package webkit2gtk-driver); desktop tests skipped.';
  }
  if (!existsSync(programPath)) {
    return `${programPath} is not built (cmake --build build --target tavrin-animator-automation); desktop tests skipped.`;
  }
  return false;
}
