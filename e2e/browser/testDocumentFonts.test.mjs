// The browser and desktop tests' documents name only faces the tests bring
// (e2e/fonts, added to the page or embedded in the document): a generic
// family such as "sans-serif" draws with whatever face a machine resolves it
// to, so what a test sees would depend on the machine's fonts.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

const e2e = fileURLToPath(new URL('..', import.meta.url));
const GENERIC = /\bfont:\s*['"](serif|sans-serif|monospace|cursive|fantasy|system-ui|ui-serif|ui-sans-serif|ui-monospace|ui-rounded|math|emoji|fangsong)['"]/;

function testFiles(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'artifacts' || name === 'node_modules' ? [] : testFiles(path);
    return /\.(mjs|ts|json)$/.test(name) ? [path] : [];
  });
}

describe('test documents', () => {
  it('name no generic font family for their texts', () => {
    const offenders = testFiles(e2e).filter((file) => GENERIC.test(readFileSync(file, 'utf8'))).map((file) => relative(e2e, file));
    assert.deepEqual(offenders, []);
  });
});
