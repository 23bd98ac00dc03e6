// Runs outside programs on files the exporters wrote, so that tests judge
// the files with readers nobody here wrote.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Writes the bytes to a new temporary file and answers its path. */
export function tempFile(name: string, bytes: Uint8Array | string): string {
  const path = join(mkdtempSync(join(tmpdir(), 'tavrin-export-')), name);
  writeFileSync(path, bytes);
  return path;
}

/** Runs a program and answers its standard output (throws with its error output when it fails). */
export function run(program: string, args: string[], input?: string): string {
  return execFileSync(program, args, { encoding: 'utf8', input, stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 28 });
}

/** Runs a program and answers its standard output as bytes. */
export function runBytes(program: string, args: string[]): Buffer {
  return execFileSync(program, args, { stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 28 });
}
