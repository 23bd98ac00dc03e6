import { afterEach, describe, expect, it } from 'vitest';
import { compileInProcess } from '../scripting/inProcessCompiler';
import { INSPECTOR_CONTEXT, enclosingCheck, openIsolatedFrameSource } from '../symbols/localFrameSource';
import { localToolSetup, scriptedSymbol } from '../symbols/localScriptFixtures';
import { captureSymbolProgram } from '../symbols/symbolProgram';
import { symbolScriptServices } from './symbolScriptServices';

compileInProcess();
afterEach(() => {
  delete (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__;
});

/** A capture of the fixture symbol with the given frame script, over the real script services. */
function capture(source: string) {
  const definition = scriptedSymbol();
  definition.timeline!.frameScripts = [{ frame: 0, source }];
  const setup = localToolSetup(definition);
  const validateEnclosing = enclosingCheck(setup.readState, INSPECTOR_CONTEXT);
  const owner = openIsolatedFrameSource(() => ({ ...setup.source, definition: setup.draft.draft.value, frame: setup.draft.view.value.frame, validateEnclosing }));
  return captureSymbolProgram(owner, 0, symbolScriptServices);
}

describe('script services of the symbol inspector', () => {
  it('prepares the symbol scripts in the capture namespace on the symbol clock', async () => {
    const program = capture('timeline.stop();');
    const { diagnostics, preview } = await program.prepare({});
    expect(diagnostics).toEqual([]);
    const checkpoint = preview!.checkpoint();
    expect(JSON.parse(checkpoint.sourceIdentity).namespace).toBe(program.namespace);
    expect(checkpoint.session.timeline).toMatchObject({ frame: 0, tick: 0 });
    program.dispose();
  });

  it('answers the diagnostics of local sources that do not compile, without a preview', async () => {
    const program = capture('const label: string = 1;');
    const result = await program.prepare({});
    expect(result.preview).toBeUndefined();
    expect(result.diagnostics).toMatchObject([{ frame: 0, line: 1, column: 7, message: "Type 'number' is not assignable to type 'string'." }]);
  });

  it('refuses to prepare in the desktop application', async () => {
    (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__ = {};
    await expect(capture('timeline.stop();').prepare({})).rejects.toThrow('Script preview is not enabled in the native application.');
  });
});
