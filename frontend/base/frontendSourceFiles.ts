// The front end's own files (tests that scan the code, and the test
// configuration, use them): everything under `dir` but installed packages,
// the build and the static pages.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

/** The files under `dir` whose name `keep` accepts. */
export function frontendFiles(dir: string, keep: (name: string) => boolean): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name === 'public') continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...frontendFiles(path, keep));
    else if (keep(name)) out.push(path);
  }
  return out;
}

/** The product's TypeScript files: tests left out. */
export function sourceFiles(dir: string): string[] {
  return frontendFiles(dir, (name) => /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name));
}
