import { afterEach, describe, expect, it, vi } from 'vitest';
import { compileInProcess } from '../scripting/inProcessCompiler';
import { INSPECTOR_CONTEXT, enclosingCheck, openIsolatedFrameSource } from '../symbols/localFrameSource';
import { localToolSetup, scriptedSymbol } from '../symbols/localScriptFixtures';
import type { Shape, SymbolDefinition } from '../document/records';
import { stageInputs } from '../scripting/previewArtwork';
import { createSymbolArtworkProvider, renderSymbolArtwork } from '../symbols/symbolArtworkProvider';
import { captureSymbolProgram, prepareSymbolArtwork, type ArtworkRenderRequest } from '../symbols/symbolProgram';
import { symbolScriptServices } from './symbolScriptServices';

compileInProcess();
// Frames run in this process rather than in engine workers.
vi.mock('../scripting/scriptPreview', async (original) => {
  const actual = await original<typeof import('../scripting/scriptPreview')>();
  const { inProcessEngine } = await import('../scripting/inProcessEngine');
  const engine = inProcessEngine();
  return { ...actual, prepareScriptPreview: (...[clock, sources, inputs, options]: Parameters<typeof actual.prepareScriptPreview>) => actual.prepareScriptPreview(clock, sources, inputs, { ...options, openBoundedEngine: engine.start }) };
});
afterEach(() => {
  delete (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__;
});

/** A capture of the fixture symbol with the given frame script, over the real script services. */
function capture(source: string, definition = scriptedSymbol(), library: SymbolDefinition[] = [], services = symbolScriptServices) {
  definition.timeline!.frameScripts = [{ frame: 0, source }];
  const setup = localToolSetup(definition);
  setup.project.symbols!.push(...library);
  const validateEnclosing = enclosingCheck(setup.readState, INSPECTOR_CONTEXT);
  const owner = openIsolatedFrameSource(() => ({ ...setup.source, definition: setup.draft.draft.value, frame: setup.draft.view.value.frame, validateEnclosing }));
  return captureSymbolProgram(owner, 0, services);
}

const square = { kind: 'rectangle', x: 0, y: 0, width: 5, height: 5, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
const named = (id: string, name: string, symbolId: string) =>
  ({ id, kind: 'symbol', symbolId, instanceName: name, x: 10, y: 20, rotation: 0, width: 5, height: 5, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] }) as unknown as Shape;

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

  it('draws the symbol with the stage changes its scripts made: moved and hidden placements, spawned graphics and text', async () => {
    const ball: SymbolDefinition = { id: 'ball', name: 'Ball', width: 5, height: 5, shapes: [{ id: 'r', ...square } as unknown as Shape] };
    const button: SymbolDefinition = { id: 'btn', name: 'Button', width: 5, height: 5, shapes: [{ id: 'r', ...square } as unknown as Shape], buttonStates: { up: 0, over: 0, down: 0, hit: 0 } };
    const dial = scriptedSymbol();
    dial.shapes = [named('p', 'player', 'ball'), named('g', 'go', 'btn')];
    const requests: ArtworkRenderRequest[] = [];
    const services: typeof symbolScriptServices = {
      ...symbolScriptServices,
      renderScriptArtwork: async (request) => {
        requests.push(request);
        return new Blob([new Uint8Array([137, 80])], { type: 'image/png' });
      },
    };
    const source = 'stage!.setTransform("player", { x: 7, y: 8, rotation: 0 });\nstage!.setVisible("go", false);\nstage!.spawnGraphic("extra", "ball", { x: 1, y: 2, rotation: 0 });\ntavrinText.set("score", "12");\ntimeline.stop();';
    const program = capture(source, dial, [ball, button], services);
    const { preview } = await program.prepare({});
    const result = await preview!.runWithPresentation(1, { timeoutMs: 20_000 });
    const artwork = prepareSymbolArtwork(program, [{ frame: 0, tick: 0 }]);
    const inputs = stageInputs(artwork, result.checkpoint.session.state);
    const provider = createSymbolArtworkProvider(program);
    await renderSymbolArtwork(provider, [{ frame: 0, tick: 0 }, { frame: 0, tick: 1 }], inputs);
    const [request] = requests;
    const shapes = request.project.layers[0].keys[0].shapes;
    expect(shapes.find((shape) => shape.id === 'p')).toMatchObject({ x: 7, y: 8 });
    // A hidden direct button stays drawn; the artwork page leaves it out by its token.
    expect(request.poses.at(-1)!.hiddenButtons).toEqual([expect.stringContaining('"g"')]);
    expect(request.project.layers.at(-1)!.keys[0].shapes.map((shape) => shape.instanceName)).toEqual(['extra']);
    expect(request.poses[0].hiddenButtons).toBeUndefined();
    expect(request.textValues).toEqual({ score: '12' });
    program.dispose();
  });
});
