// Downloads from the page in the desktop window (the library's "Download
// bitmap PNG" is a link with a download name): the save dialog decides where
// the file goes, an existing file is never replaced, and a cancelled dialog
// saves nothing.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { homedir, tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { invoke, launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

// Two different payloads; the download copies the bytes whatever they are.
const RED = Buffer.from('first payload \u0000\u00ff').toString('base64');
const BLUE = Buffer.from('second payload').toString('base64');

describe('page downloads in the desktop window', { skip }, () => {
  let program;
  let session;
  let scratch;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-downloads-'));
    program = await launchProgram();
    session = program.session;
    await session.until(() => session.execute('return document.readyState === "complete" && !!window.__TAVRIN_IPC__'), 'the page to load');
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const answerDialog = async (path) => assert.deepEqual(await invoke(session, 'plugin:automation|queue_dialog', { path }), { ok: null });
  const download = (name, base64) =>
    session.execute(
      `const [name, base64] = arguments;
       const link = document.createElement('a');
       link.href = 'data:image/png;base64,' + base64;
       link.download = name;
       document.body.append(link);
       link.click();
       link.remove();
       return true;`,
      [name, base64],
    );
  /** Waits until `path` holds `bytes` (or exists, without them), for at most ten seconds. */
  async function waitForFile(path, bytes = undefined) {
    const written = () => existsSync(path) && (bytes === undefined || readFileSync(path).equals(bytes));
    for (let i = 0; i < 100 && !written(); i += 1) await delay(100);
    assert.ok(existsSync(path), `${path} was not written`);
  }

  it('saves where the dialog answers, never over an existing file, and nothing when the dialog is cancelled', async () => {
    const target = join(scratch, 'Paper.png');
    await answerDialog(target);
    await download('Paper.png', RED);
    await waitForFile(target, Buffer.from(RED, 'base64'));
    assert.deepEqual(readFileSync(target), Buffer.from(RED, 'base64'));

    await answerDialog(target);
    await download('Paper.png', BLUE);
    const kept = join(scratch, 'Kept.png');
    writeFileSync(kept, 'kept');
    await answerDialog(kept);
    await download('Kept.png', BLUE);
    // A later download that is saved shows that the two refused ones have been decided.
    const later = join(scratch, 'Later.png');
    await answerDialog(later);
    await download('Later.png', BLUE);
    await waitForFile(later);
    assert.deepEqual(readFileSync(target), Buffer.from(RED, 'base64'));
    assert.equal(readFileSync(kept, 'utf8'), 'kept');

    const name = `Cancelled ${process.pid}.png`;
    await answerDialog(null);
    await download(name, RED);
    const after = join(scratch, 'After cancel.png');
    await answerDialog(after);
    await download('After cancel.png', RED);
    await waitForFile(after);
    assert.equal(existsSync(join(homedir(), name)), false);
    assert.equal(existsSync(join(homedir(), 'Downloads', name)), false);
  });
});
